// Whole connections followed second by second as the main window's timers
// drive them (clock tick, billing pulse, online display, the recalculation
// at every full minute), on a pinned clock: what the display shows each
// second and what the cost log holds after the hang-up, against what the
// tariff's rules make the call cost. Across a rule that changes price and
// billing interval at 18:00, across both changes of daylight-saving time,
// and with free minutes that run out after a change of the clock.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <gmock/gmock.h>

#include "connection/ActiveProvider.h"
#include "connection/MainWindowIds.h"
#include "connection/ReportLink.h"
#include "online/Report.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "tariff/Rechnungseintrag.h"
#include "tariff/Tarif.h"
#include "tariff/TarifFileReader.h"
#include "tests/support/TestRoot.h"
#include "tests/tariff/TariffTestSupport.h"
#include "tests/ui/OnlineDisplayTestSupport.h"
#include "ui/MainWindowTimers.h"

using namespace onlinetest;

namespace {

// Every tariff here has a dial-in fee: 5 Ct, 10 Ct with the free minutes.
// 1.2 Ct per minute in intervals of a minute until 18:00, 0.6 Ct by the second after.
constexpr const char* kCheaperBySecondsAtSix =
    "<set art=\"preis\" wert=\"1.2\" art2=\"takt\" wert2=\"60\" art3=\"pfgeinwahl\" wert3=\"5\"/>"
    "<rule><in-range var=\"stunde.tag\" wert=\"18-23\"/><set art=\"preis\" wert=\"0.6\" art2=\"takt\" wert2=\"1\"/></rule>";
// 1.2 Ct per minute by the second until 18:00, then in intervals of a minute.
constexpr const char* kMinutesAtSix =
    "<set art=\"preis\" wert=\"1.2\" art2=\"takt\" wert2=\"1\" art3=\"pfgeinwahl\" wert3=\"5\"/>"
    "<rule><in-range var=\"stunde.tag\" wert=\"18-23\"/><set art=\"preis\" wert=\"1.2\" art2=\"takt\" wert2=\"60\"/></rule>";
constexpr const char* kFlat = "<set art=\"preis\" wert=\"1.2\" art2=\"takt\" wert2=\"60\" art3=\"pfgeinwahl\" wert3=\"5\"/>";
// Three free minutes a month, then 6 Ct per minute.
constexpr const char* kThreeFreeMinutes =
    "<freiminuten>J</freiminuten>"
    "<set art=\"preis\" wert=\"6\" art2=\"takt\" wert2=\"60\" art3=\"pfgeinwahl\" wert3=\"10\"/>"
    "<rule><lt v=\"online.monat\" o=\"3\"/><set a=\"preis\" b=\"0\" c=\"freimin\" d=\"3\"/></rule>";

std::string Hms(int64_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

struct Rate {
    float price = 0;
    int pulse = 60;
    bool operator==(const Rate&) const = default;
};

struct ExpectedRecord {
    int64_t seconds = 0;
    Rate rate;
    double cents = 0;
};

// Cents of `seconds` at a rate: every started interval whole.
double Cost(int64_t seconds, const Rate& rate)
{
    const int64_t units = (seconds + rate.pulse - 1) / rate.pulse;
    return static_cast<double>(units) * rate.pulse / 60.0 * rate.price;
}

// What the rules make a call cost, second by second: every interval is paid
// when it begins; the tariff is evaluated at every full minute; a new rate
// begins where the interval paid at the old one ends (at once when the old
// one was free); each rate's time is one record, the first with the dial-in
// fee; what is shown is what the records would say if the call ended then.
struct CallModel {
    std::vector<double> shown;  // cents, index = seconds online
    std::vector<ExpectedRecord> records;
};

CallModel ModelCall(CTarif& rules, std::time_t startUtc, int64_t seconds, float fee)
{
    auto rateAt = [&](std::time_t utc) {
        rules.ApplyValues(CTarifRuleParam(COleDateTime(utc), false));
        return Rate{rules.GetPrice(), rules.GetPulse()};
    };
    CallModel model;
    Rate known = rateAt(startUtc);
    Rate running = known;
    int64_t segmentStart = 0;
    double closed = fee;
    auto close = [&](int64_t t) {
        const double cents = Cost(t - segmentStart, running);
        model.records.push_back({t - segmentStart, running, cents + (model.records.empty() ? fee : 0)});
        closed += cents;
        segmentStart = t;
        running = known;
    };
    auto shownAt = [&](int64_t t) {
        return closed + std::max(Cost(t - segmentStart, running), running.pulse / 60.0 * running.price);
    };
    model.shown.push_back(shownAt(0));
    for (int64_t t = 1; t <= seconds; ++t) {
        if (!(known == running) && (running.price == 0 || (t - segmentStart) % running.pulse == 0))
            close(t);
        model.shown.push_back(shownAt(t));
        const std::time_t now = startUtc + t;
        if (platform::clock::ToLocal(now).tm_sec == 0) {
            known = rateAt(now);
            if (!(known == running) && running.price == 0) {
                close(t);
                model.shown.back() = shownAt(t);
            }
        }
    }
    close(seconds);
    return model;
}

class CostChain : public OnlineDisplayTest {
protected:
    // The provider of a tariff file, handed to the tariff module; a second
    // copy is kept as the model's rules.
    CTarif& loadTariff(const std::string& body)
    {
        const std::string xml = "<Providerliste><Provider id=\"id-regel\"><name>Regel</name><validdate>31.12.2099"
                                "</validdate>" +
                                body + "</Provider></Providerliste>";
        for (int copy = 0; copy < 2; ++copy) {
            CTarifFileReader reader;
            EXPECT_TRUE(reader.Parse(xml)) << reader.GetError();
            TarifCollection read = reader.TakeTariffs();
            EXPECT_EQ(read.size(), 1u);
            read.front()->SetPhoneNumber("0193101");
            read.front()->SetUserName("nordlicht");
            read.front()->SetPassword("surfen");
            if (copy == 0)
                tarifs.push_back(std::move(read.front()));
            else
                rules = std::move(read.front());
        }
        CTarif& tarif = *tarifs.back();
        useModule();
        return tarif;
    }

    // Dials, then lets the line come up anew at the local time of startUtc:
    // the tariff evaluated then, the cost clock and free-minute clock
    // started then.
    void connectAt(CTarif& tarif, std::time_t startUtc)
    {
        connect(tarif);
        platform::clock::Pin(platform::clock::WallClock::from_time_t(startUtc));
        display->State().lastClockTick = display->State().previousClockTick = COleDateTime::GetCurrentTime();
        // Nor do the free minutes count what the dial took on the real clock.
        if (CTarifProtocol* record = modul.GetProtocolMap().Lookup(tarif.GetId()))
            record->SetMinutes(0);
        modul.BeginConnection(&tarif);
        int flags = 0;
        modul.Recalculate(flags, &tarif);
        startLinesNow();
    }

    // `seconds` of the main window's timers while the line is up: the
    // online display and the clock tick once (late when more than one), the
    // pulse when its interval has passed since the segment began.
    void second(int seconds = 1)
    {
        advance(seconds);
        display->OnTimer(mainwnd::TIMER_CLOCK);
        CActiveConnection& connection = provider->GetActiveConnection();
        const int64_t inSegment = (LineMoment::Now().tick - connection.GetStart(0).tick) / 1000;
        if (inSegment - lastPulse >= connection.GetSegmentPulse() || inSegment < lastPulse) {
            display->OnTimer(mainwnd::TIMER_PULSE);
            lastPulse = (LineMoment::Now().tick - connection.GetStart(0).tick) / 1000;
        }
        host.messages.clear();
        display->OnTimer(mainwnd::TIMER_ONLINE);
        if (std::find(host.messages.begin(), host.messages.end(), mainwnd::WM_REFRESHLISTCTRL) !=
            host.messages.end()) {
            // What the provider list does at a full minute online.
            int lost = 0;
            modul.Recalculate(lost, provider->GetActiveConnection().GetTarif());
            if (lost != 0)
                display->CheckCheaperTarif(lost);
        }
    }

    double costCents()
    {
        CActiveConnection& connection = provider->GetActiveConnection();
        return connection.GetCost(0) + connection.GetCost(1);
    }
    double shownCents() { return std::atof(host.texts[OnlineDisplay::kOnlineCost].c_str()) * 100; }

    std::vector<BillRecord> records()
    {
        std::vector<BillRecord> found;
        const std::string log = testsupport::ReadFile(provider->GetRechnungsprotokoll().GetLogPath());
        BillLogReader reader(log);
        BillRecord record;
        while (reader.Next(record))
            found.push_back(record);
        return found;
    }

    // Follows the call for `seconds`, comparing every `stride` seconds
    // (the timers as late as that), then hangs up and compares the records.
    void followCall(CTarif& tarif, std::time_t startUtc, int64_t seconds, int stride)
    {
        connectAt(tarif, startUtc);
        ASSERT_FALSE(HasFatalFailure());
        const CallModel model = ModelCall(*rules, startUtc, seconds, tarif.GetDialInFee());
        EXPECT_NEAR(costCents(), model.shown[0], 1e-6);
        for (int64_t t = stride; t <= seconds; t += stride) {
            second(stride);
            ASSERT_NEAR(costCents(), model.shown[t], 1e-6) << "after " << t << " s";
            ASSERT_EQ(host.texts[OnlineDisplay::kOnlineSpan], Hms(t)) << "after " << t << " s";
            ASSERT_NEAR(shownCents(), model.shown[t], 0.05 + 1e-9) << "after " << t << " s";
        }
        const double shownAtTheEnd = costCents();
        ASSERT_TRUE(provider->HangUp());

        const std::vector<BillRecord> logged = records();
        ASSERT_EQ(logged.size(), model.records.size());
        double billed = 0;
        for (size_t i = 0; i < logged.size(); ++i) {
            const ExpectedRecord& expected = model.records[i];
            EXPECT_EQ(logged[i].duration, Hms(expected.seconds)) << i;
            EXPECT_EQ(logged[i].interval, std::to_string(expected.rate.pulse)) << i;
            EXPECT_EQ(logged[i].price, FormatCutDecimal(expected.rate.price, 2)) << i;
            EXPECT_NEAR(static_cast<double>(*ParseBillCost(logged[i].cost)) / 1e7, expected.cents, 0.1) << i;
            billed += expected.cents;
        }
        // The user is billed what was shown.
        EXPECT_NEAR(billed, shownAtTheEnd, 1e-6);
    }

    std::unique_ptr<CTarif> rules;
    int64_t lastPulse = 0;  // seconds into the segment
};

struct Call {
    const char* name;
    const char* tariff;
    int year, month, day, hour, minute, second, isDst;
    int64_t seconds;
    int stride;
};

void PrintTo(const Call& call, std::ostream* out) { *out << call.name; }

class CostChainCalls : public CostChain, public ::testing::WithParamInterface<Call> {};

TEST_P(CostChainCalls, ShowEachSecondAndLogWhatTheRulesCost)
{
    const Call& call = GetParam();
    CTarif& tarif = loadTariff(call.tariff);
    followCall(tarif,
               tarifftest::LocalSeconds(call.year, call.month, call.day, call.hour, call.minute, call.second, call.isDst),
               call.seconds, call.stride);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, CostChainCalls,
    ::testing::Values(
        // 17:59:20 to 18:01:05: a minute at 1.2 Ct, then 45 s at 0.6 Ct a minute.
        Call{"CheaperBySecondsAtSix", kCheaperBySecondsAtSix, 2026, 12, 9, 17, 59, 20, 0, 105, 1},
        // 17:59:40 to 18:00:50: by the second, then whole minutes from 18:00:01.
        Call{"MinutesAtSix", kMinutesAtSix, 2026, 12, 9, 17, 59, 40, 0, 70, 1},
        // 02:20 summer time to 02:20 winter time: an hour, not nothing.
        Call{"HourIntoTheRepeatedHour", kFlat, 2026, 10, 25, 2, 20, 0, 1, 3600, 60},
        // 02:50 summer time to 02:10 winter time: twenty minutes.
        Call{"AcrossTheEndOfSummerTime", kFlat, 2026, 10, 25, 2, 50, 0, 1, 1200, 20},
        // 01:59 to 03:00:30 summer time: ninety seconds, not an hour more.
        Call{"AcrossTheStartOfSummerTime", kFlat, 2026, 3, 29, 1, 59, 0, 0, 90, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The idle ranking is worked out once in ten minutes, at whatever second
// its timer falls on: here last at 17:59:50, and the line comes up at
// 18:00:05, after the rule changed price or interval. Beside it a flat
// 1.5 Ct; the refresh after the connect finds the line's tariff fallen
// behind it when it became dearer, which brings the cheaper offer.
TEST_F(CostChain, ALineThatComesUpJustAfterARuleChangedStartsAtTheNewRate)
{
    struct Case {
        const char* tariff;
        const char* price;
        const char* interval;
        const char* cost;  // 30 s online and the 5 Ct fee
        int refreshFlags;
    };
    constexpr const char* kDearerAtSix =
        "<set art=\"preis\" wert=\"1.2\" art2=\"takt\" wert2=\"60\" art3=\"pfgeinwahl\" wert3=\"5\"/>"
        "<rule><in-range var=\"stunde.tag\" wert=\"18-23\"/><set art=\"preis\" wert=\"2\"/></rule>";
    for (const Case& c : {Case{kCheaperBySecondsAtSix, "0.60", "1", "0.053", 0},
                          Case{kMinutesAtSix, "1.20", "60", "0.062", 0}, Case{kDearerAtSix, "2.00", "60", "0.070", 2}}) {
        SCOPED_TRACE(c.tariff);
        makeTarif("id-flat", "0193102", 60, 1.5f, 0).SetValidDate("31.12.2099");
        CTarif& tarif = loadTariff(c.tariff);
        platform::clock::Unpin();
        platform::clock::Pin(platform::clock::WallClock::from_time_t(tarifftest::LocalSeconds(2026, 12, 9, 17, 59, 50, 0)));
        int flags = 0;
        modul.Recalculate(flags, nullptr);
        ASSERT_EQ(modul.IndexOfUsable(&tarif), 0);
        advance(15);
        provider->SetCurrentTarif(&tarif);
        ASSERT_TRUE(provider->Connect());
        for (platform::UINT_PTR id : {mainwnd::TIMER_ONLINE, mainwnd::TIMER_PULSE, mainwnd::TIMER_SECOND_CONNECTION})
            host.KillTimer(id);
        EXPECT_EQ(FormatCutDecimal(provider->GetActiveConnection().GetPrice(), 2), c.price);
        modul.Recalculate(flags, &tarif);
        EXPECT_EQ(flags, c.refreshFlags);
        advance(30);
        ASSERT_TRUE(provider->HangUp());
        const std::vector<BillRecord> logged = records();
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back().start, "12/9/2026 18:0:5");
        EXPECT_EQ(logged.back().price, c.price);
        EXPECT_EQ(logged.back().interval, c.interval);
        EXPECT_EQ(logged.back().cost, c.cost);
    }
}

// Five seconds after the connect the start is checked and set five
// seconds back; a line that came up just before summer time changed keeps
// the start the clock showed, not the wall clock's arithmetic.
TEST_F(CostChain, TheStartCheckJustAfterSummerTimeChangesKeepsTheStart)
{
    struct Case {
        int month, day, hour, isDst;
        const char* start;
    };
    for (const Case& c : {Case{10, 25, 2, 1, "10/25/2026 2:59:58"}, Case{3, 29, 1, 0, "3/29/2026 1:59:58"}}) {
        SCOPED_TRACE(c.start);
        CTarif& tarif = loadTariff(kFlat);
        connectAt(tarif, tarifftest::LocalSeconds(2026, c.month, c.day, c.hour, 59, 58, c.isDst));
        report.adjustAnswer = 1;
        advance(5);
        provider->CheckStartTimes();
        advance(55);
        ASSERT_TRUE(provider->HangUp());
        const std::vector<BillRecord> logged = records();
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back().start, c.start);
        EXPECT_EQ(logged.back().duration, "00:01:00");
    }
}

// The start check is due five seconds after the work after the connect asks
// for it, but a thread busy with that work's transfers serves its timer
// late: here two and a half minutes on, after summer time ended. The line's
// start is still the one the report and the record keep, and the record
// bills all of the time online; so too after the clock was set on by 40 s
// (and the window told) just before the check was asked for. A clock set on
// that the window was not told of leaves the report's start behind: the
// check moves it to the moment it was asked for, and the line is billed
// from there.
TEST_F(CostChain, ALateStartCheckAcrossTheEndOfSummerTimeKeepsTheStart)
{
    struct Case {
        const char* name;
        int setOnSeconds;
        bool windowTold;
        const char* start;
        const char* duration;
    };
    for (const Case& c : {Case{"clock right", 0, true, "10/31/2027 2:57:41", "00:10:26"},
                          Case{"clock set on by 40 s", 40, true, "10/31/2027 2:58:21", "00:10:26"},
                          Case{"clock set on by 90 s, window not told", 90, false, "10/31/2027 2:59:21",
                               "00:10:16"}}) {
        SCOPED_TRACE(c.name);
        CReport times(settings.get());
        CReportLink link(times);
        CTarif& tarif = loadTariff(kFlat);
        connectAt(tarif, tarifftest::LocalSeconds(2027, 10, 31, 2, 57, 41, 1));
        ASSERT_FALSE(HasFatalFailure());
        report.times = &link;
        link.SetTarif(&tarif);
        link.AddRate();
        link.SetStartTime(0, provider->GetActiveConnection().GetStart(0).local);

        second(5);
        second(5);
        if (c.setOnSeconds != 0) {
            platform::clock::SetSystemTime(platform::clock::Now() + std::chrono::seconds(c.setOnSeconds));
            if (c.windowTold)
                EXPECT_EQ(host.SendMessage(platform::WM_TIMECHANGE), 0);
        }
        provider->ArmStartCheck();
        // 148 s without a message served, then the timers that came due.
        second(148);
        provider->CheckStartTimes();
        for (int t = 158; t < 626; t += 6)
            second(6);
        ASSERT_TRUE(provider->HangUp());
        report.times = nullptr;

        const std::vector<BillRecord> logged = records();
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back().start, c.start);
        EXPECT_EQ(logged.back().duration, c.duration);
        EXPECT_EQ(logged.back().cost, "0.182");  // 11 started minutes at 1.2 Ct and the 5 Ct fee
        // The usage report says the same.
        ASSERT_EQ(times.Starts(0).size(), 1u);
        EXPECT_EQ(FormatBillStart(times.Starts(0)[0]), c.start);
        ASSERT_EQ(times.Durations(0).size(), 1u);
        EXPECT_EQ(Hms(times.Durations(0)[0]), c.duration);
    }
}

TEST_F(CostChain, FreeMinutesOutlastAClockChangeAndEndAsShown)
{
    CTarif& tarif = loadTariff(kThreeFreeMinutes);
    modul.GetProtocolMap().SetAndSave("id-regel", CTarifProtocol());
    dialogs.freeMinutesResult = platform::IDOK;  // the first call asks about them
    connectAt(tarif, tarifftest::LocalSeconds(2026, 12, 9, 10, 0, 0, 0));
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_DOUBLE_EQ(costCents(), 10);

    // 30 s in, the clock is set on by five minutes and the window told.
    for (int t = 5; t <= 30; t += 5)
        second(5);
    platform::clock::SetSystemTime(platform::clock::Now() + std::chrono::seconds(300));
    EXPECT_EQ(host.SendMessage(platform::WM_TIMECHANGE), 0);

    // Free for three minutes online, then 6 Ct for every started minute,
    // the first the moment the recalculation at 10:08 finds them used up;
    // each second the display shows what the records will say.
    // (Away from the end of the free minutes, the timers come five seconds
    // apart: late as a busy thread makes them.)
    for (int t = 30; t < 320;) {
        const int step = t >= 170 && t < 200 ? 1 : 5;
        t += step;
        second(step);
        const double expected = t < 180 ? 10 : 10 + 6 * std::max<int>(1, (t - 180 + 59) / 60);
        ASSERT_DOUBLE_EQ(costCents(), expected) << "after " << t << " s";
        ASSERT_EQ(host.texts[OnlineDisplay::kOnlineSpan], Hms(t)) << "after " << t << " s";
    }
    EXPECT_EQ(modul.GetProtocolMap().Lookup("id-regel")->GetMinutes(), 5);
    EXPECT_EQ(boxes().size(), 1u);  // "Ihre Freiminuten sind verbraucht!"
    ASSERT_TRUE(provider->HangUp());

    const std::vector<BillRecord> logged = records();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].duration, "00:03:00");
    EXPECT_EQ(logged[0].cost, "0.100");
    EXPECT_EQ(logged[1].duration, "00:02:20");
    EXPECT_EQ(logged[1].cost, "0.180");
    // The free minutes ran out at 10:08 by the clock as it was set.
    EXPECT_EQ(logged[1].start, "12/9/2026 10:8:0");
}

// The display goes while the hang-up waits for the end report: the exit's
// hang-up ends the line where the user asked, not a wait later.
TEST_F(CostChain, TheExitDuringTheHangUpsWaitEndsTheLineWhereAsked)
{
    CTarif& tarif = loadTariff(kThreeFreeMinutes);
    modul.GetProtocolMap().SetAndSave("id-regel", CTarifProtocol());
    dialogs.freeMinutesResult = platform::IDOK;
    connectAt(tarif, tarifftest::LocalSeconds(2026, 12, 9, 10, 0, 0, 0));
    ASSERT_FALSE(HasFatalFailure());
    for (int t = 5; t <= 30; t += 5)
        second(5);

    bool exited = false;
    report.underWay = [&](int) {
        if (!exited) {
            exited = true;
            // Longer than the wait's bound, so the count would show it.
            advance(150);
            EXPECT_TRUE(provider->HangUpAtExit());
        }
        return true;
    };
    EXPECT_TRUE(provider->HangUp());
    report.underWay = nullptr;

    ASSERT_TRUE(exited);
    EXPECT_EQ(provider->GetConnectionState(-1), 0);
    EXPECT_EQ(modul.GetProtocolMap().Lookup("id-regel")->GetMinutes(), 1);
    const std::vector<BillRecord> logged = records();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].duration, "00:00:30");
}

}  // namespace
