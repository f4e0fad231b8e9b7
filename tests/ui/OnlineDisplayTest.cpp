// The online display each second, the billing pulse with its price
// segments, lines and channels that drop outside the program, and clock
// jumps, against the dial controller on the RAS stand-in.
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <gmock/gmock.h>

#include "connection/ActiveProvider.h"
#include "connection/ConnectionCheckpoint.h"
#include "connection/MainWindowIds.h"
#include "platform/Clock.h"
#include "tariff/Rechnungseintrag.h"
#include "tests/support/TestRoot.h"
#include "tests/tariff/TariffTestSupport.h"
#include "tests/ui/OnlineDisplayTestSupport.h"
#include "ui/MainWindowTimers.h"

using namespace onlinetest;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Today's records of the cost log, in clear.
std::vector<BillRecord> BillRecords(CActiveProvider& provider)
{
    std::vector<BillRecord> records;
    const std::string path = provider.GetRechnungsprotokoll().GetLogPath();
    if (!std::filesystem::exists(path))
        return records;
    const std::string log = testsupport::ReadFile(path);
    BillLogReader reader(log);
    BillRecord record;
    while (reader.Next(record))
        records.push_back(record);
    return records;
}

double Cents(const BillRecord& record) { return static_cast<double>(*ParseBillCost(record.cost)) / 1e7; }

// The checkpoint is written by a thread of its own: the first one on disk
// that satisfies the test, or the last one read when none does in time.
std::optional<ConnectionCheckpoint> CheckpointWhen(CSettings& settings,
                                                   const std::function<bool(const ConnectionCheckpoint&)>& wanted)
{
    const std::filesystem::path file =
        std::filesystem::path(settings.GetDataFolder()) / ConnectionCheckpoint::kFileName;
    std::optional<ConnectionCheckpoint> checkpoint;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        checkpoint = ConnectionCheckpoint::Load(file);
        if (checkpoint && wanted(*checkpoint))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < until);
    return checkpoint;
}

class OnlineDisplayRun : public OnlineDisplayTest {
protected:
    double billedCents()
    {
        const COleDateTime now = COleDateTime::GetCurrentTime();
        return provider->GetRechnungsprotokoll().GetBetrag(now - COleDateTimeSpan(1.0), now + COleDateTimeSpan(1.0));
    }
};

TEST_F(OnlineDisplayRun, ShowsTimePriceAndCostEverySecond)
{
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    connect(tarif);
    // The dial-in fee and the first interval, billed the moment the line came up.
    EXPECT_DOUBLE_EQ(provider->GetActiveConnection().GetCost(0), 16);

    for (int second = 1; second <= 3; ++second) {
        advance(1);
        display->OnTimer(mainwnd::TIMER_ONLINE);
        EXPECT_EQ(host.texts[OnlineDisplay::kOnlineSpan], "00:00:0" + std::to_string(second));
    }
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlinePrice], "6.00 Ct");
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlineCost], "0.160");
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlineInterval], " 60");
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlineDialInFee], "10.00 Ct");
    for (int id : OnlineDisplay::kOnlineDisplayIds)
        EXPECT_TRUE(host.shown[id]) << id;

    // The next interval raises the cost; the line is still up and not billed yet.
    advance(60);
    display->OnTimer(mainwnd::TIMER_PULSE);
    display->OnTimer(mainwnd::TIMER_ONLINE);
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlineSpan], "00:01:03");
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlineCost], "0.220");
    EXPECT_EQ(host.hangUps, 0);
    EXPECT_TRUE(BillRecords(*provider).empty());
}

TEST_F(OnlineDisplayRun, PriceChangeDuringTheConnectionSplitsTheBillRecord)
{
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    connect(tarif);
    advance(90);
    display->OnTimer(mainwnd::TIMER_PULSE);
    // A change below a thousandth of a cent keeps the segment; a second
    // pulse in the same interval bills nothing more.
    tarif.SetPrice(6.0009f);
    display->OnTimer(mainwnd::TIMER_PULSE);
    EXPECT_TRUE(BillRecords(*provider).empty());
    EXPECT_DOUBLE_EQ(provider->GetActiveConnection().GetCost(0), 10 + 2 * 6);

    // A thousandth more: the first 120 s are billed at 6 Ct with the fee
    // (10 + 2 * 6), the line goes on at the new price.
    advance(30);
    tarif.SetPrice(6.001f);
    display->OnTimer(mainwnd::TIMER_PULSE);
    std::vector<BillRecord> records = BillRecords(*provider);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].duration, "00:02:00");
    EXPECT_NEAR(Cents(records[0]), 22, 1e-6);
    EXPECT_FLOAT_EQ(static_cast<float>(provider->GetActiveConnection().GetPrice()), 6.001f);

    // 9 Ct from 150 s on: the interval paid at 6.001 Ct runs out first, so
    // the second split comes at 180 s; at the hang-up the last segment,
    // without a second dial-in fee.
    advance(30);
    tarif.SetPrice(9);
    display->OnTimer(mainwnd::TIMER_PULSE);
    EXPECT_EQ(BillRecords(*provider).size(), 1u);
    advance(30);
    display->OnTimer(mainwnd::TIMER_PULSE);
    advance(45);
    EXPECT_TRUE(provider->HangUp());
    records = BillRecords(*provider);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].duration, "00:01:00");
    EXPECT_NEAR(Cents(records[1]), 6.001, 0.01);
    EXPECT_EQ(records[2].duration, "00:00:45");
    EXPECT_NEAR(Cents(records[2]), 9, 1e-6);
    EXPECT_NE(records[0].start, records[2].start);
}

TEST_F(OnlineDisplayRun, ASegmentBilledByTheSecondTickLeavesNoCheckpointToBillItAgain)
{
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    connect(tarif);
    const std::optional<ConnectionCheckpoint> before =
        CheckpointWhen(*settings, [](const ConnectionCheckpoint& c) { return c.lines[0].up; });
    ASSERT_TRUE(before);
    // The price changes between two pulses; the second's display closes the segment.
    advance(150);
    tarif.SetPrice(9);
    display->OnTimer(mainwnd::TIMER_ONLINE);
    ASSERT_EQ(BillRecords(*provider).size(), 1u);
    const std::optional<ConnectionCheckpoint> after =
        CheckpointWhen(*settings, [](const ConnectionCheckpoint& c) { return c.price > 8; });
    ASSERT_TRUE(after);
    EXPECT_GT(after->lines[0].start.tick, before->lines[0].start.tick);
    EXPECT_FLOAT_EQ(static_cast<float>(after->price), 9.0f);
}

TEST_F(OnlineDisplayRun, SecondConnectionOfTheMachineIsWarnedOf)
{
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    connect(tarif);
    display->OnTimer(mainwnd::TIMER_SECOND_CONNECTION);
    EXPECT_TRUE(boxes().empty());
    addEntry("Fremd", "0193101", "isdn", "ISDN-Adapter");
    EXPECT_THAT(runTool({"rasphone", "dial", "Fremd"}), HasSubstr("result;0"));
    display->OnTimer(mainwnd::TIMER_SECOND_CONNECTION);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "Warnung");
    EXPECT_THAT(boxes()[0].text, HasSubstr("mehr als eine DFÜ-Verbindung"));
    EXPECT_EQ(boxes()[0].flags, platform::MB_OK | platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
    runTool({"rasphone", "hangup", "Fremd"});
}

class LineDroppedOutside : public OnlineDisplayRun, public ::testing::WithParamInterface<bool> {};

TEST_P(LineDroppedOutside, IsBilledAndShown)
{
    const bool providerTyp = GetParam();
    settings->SetProviderTyp(providerTyp);
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    tarif.SetValidDate("31.12.2099");
    rank();
    connect(tarif);
    advance(70);
    display->OnTimer(mainwnd::TIMER_ONLINE);
    EXPECT_EQ(host.hangUps, 0);

    EXPECT_THAT(runTool({"rasphone", "drop", own}), HasSubstr("drop;"));
    display->OnTimer(mainwnd::TIMER_ONLINE);
    EXPECT_EQ(host.hangUps, 1);
    EXPECT_EQ(host.bannerAborts, 1);
    EXPECT_EQ(host.meterStops, 1);
    EXPECT_EQ(provider->GetConnectionState(-1), 0);
    EXPECT_FALSE(host.shown[OnlineDisplay::kOnlineCost]);
    // 70 s: the fee and two intervals.
    EXPECT_DOUBLE_EQ(billedCents(), 22);
    const auto all = boxes();
    const bool warned = std::any_of(all.begin(), all.end(), [](const auto& box) {
        return box.caption == "Warnung" && box.text.find("außerhalb von Vorlando") != std::string::npos;
    });
    EXPECT_EQ(warned, providerTyp);
    // Idle again: the information field tells the provider-test state.
    EXPECT_EQ(host.texts[OnlineDisplay::kInfoField], "Achtung - Anbieter-Test nicht aktiviert");

    // The next tick finds the hang-up done: nothing twice.
    display->OnTimer(mainwnd::TIMER_ONLINE);
    EXPECT_EQ(host.hangUps, 1);
    EXPECT_DOUBLE_EQ(billedCents(), 22);
}

INSTANTIATE_TEST_SUITE_P(ProviderTyp, LineDroppedOutside, ::testing::Bool());

// A two-channel entry on the ISDN adapter.
void AddBundledEntry(const std::string& name, const std::string& number)
{
    RASENTRY entry{};
    entry.dwSize = CUT_RAS::RasEntrySize();
    entry.dwCountryID = 49;
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    entry.dwDialMode = RASEDM_DialAll;
    std::strcpy(entry.szLocalPhoneNumber, number.c_str());
    std::strcpy(entry.szDeviceType, "isdn");
    std::strcpy(entry.szDeviceName, "ISDN-Adapter");
    CUT_RAS writer;
    ASSERT_EQ(writer.SetEntryProperties(name.c_str(), &entry, entry.dwSize), 0);
    RASSUBENTRY sub{};
    sub.dwSize = sizeof sub;
    std::strcpy(sub.szDeviceType, "isdn");
    std::strcpy(sub.szDeviceName, "ISDN-Adapter");
    std::strcpy(sub.szLocalPhoneNumber, number.c_str());
    ASSERT_EQ(writer.SetSubEntryProperties(name.c_str(), 2, &sub, sizeof sub), 0);
}

TEST_F(OnlineDisplayRun, DroppedSecondChannelIsBilledAndTheDisplayGoesOn)
{
    CTarif& tarif = makeTarif("id-isdn", "0192", 60, 6, 10);
    AddBundledEntry("Bündel", "0192");
    CActiveConnection& connection = provider->GetActiveConnection();
    connection.SetChannelBundling(true);
    ASSERT_EQ(connection.Dial(platform::HWND{}, "Bündel", "", "nutzer", "geheim", "", 0), 0);
    ASSERT_TRUE(connection.GetDialSuccess(1));
    provider->SetCurrentTarif(&tarif);
    // Pinned first: the work after the connect takes no billed time.
    platform::clock::Pin(platform::clock::Now());
    provider->DialSuccessfullyComplete();
    host.KillTimer(mainwnd::TIMER_ONLINE);
    host.KillTimer(mainwnd::TIMER_PULSE);
    startLinesNow();
    // Both channels: each its fee and first interval.
    EXPECT_DOUBLE_EQ(connection.GetCost(0) + connection.GetCost(1), 32);

    advance(30);
    EXPECT_THAT(runTool({"rasphone", "drop", "Bündel", "2"}), HasSubstr("drop;"));
    advance(10);
    display->OnTimer(mainwnd::TIMER_ONLINE);
    EXPECT_FALSE(connection.GetDialSuccess(1));
    EXPECT_EQ(host.hangUps, 0);
    std::vector<BillRecord> records = BillRecords(*provider);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].duration, "00:00:40");
    EXPECT_THAT(report.events, Contains("data-down:1"));
    EXPECT_THAT(report.events, Contains("resetline:1"));
    // Killed now, the next start would bill the billed channel a second time.
    const std::optional<ConnectionCheckpoint> left =
        CheckpointWhen(*settings, [](const ConnectionCheckpoint& c) { return !c.lines[1].up; });
    ASSERT_TRUE(left);
    EXPECT_TRUE(left->lines[0].up);
    EXPECT_FALSE(left->lines[1].up);
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlineSpan], "00:00:40");
    // Line 1's cost is still part of the connection's.
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlineCost], "0.320");

    // Pulses go on the line that is left only.
    advance(60);
    display->OnTimer(mainwnd::TIMER_PULSE);
    EXPECT_DOUBLE_EQ(connection.GetCost(0), 22);
    display->OnTimer(mainwnd::TIMER_ONLINE);
    EXPECT_EQ(host.texts[OnlineDisplay::kOnlineSpan], "00:01:40");
    EXPECT_EQ(BillRecords(*provider).size(), 1u);
    provider->HangUp();
    EXPECT_EQ(BillRecords(*provider).size(), 2u);
}

// Clock jumps --------------------------------------------------------------------

struct ClockJump {
    const char* name;
    int jumpSeconds;
    int changeAfterSeconds;  // from the tick that saw the jump to WM_TIMECHANGE
    int expectedShift;
};

void PrintTo(const ClockJump& jump, std::ostream* out) { *out << jump.name; }

class ClockJumps : public OnlineDisplayTest, public ::testing::WithParamInterface<ClockJump> {};

TEST_P(ClockJumps, ShiftTheConnectionOnlyBeyondThirtySeconds)
{
    const ClockJump& jump = GetParam();
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    connect(tarif);
    CActiveConnection& connection = provider->GetActiveConnection();
    for (int tick = 0; tick < 3; ++tick) {
        advance(1);
        display->OnTimer(mainwnd::TIMER_CLOCK);
    }
    const COleDateTime billingStart = connection.GetBillingStart(0);
    // The clock is set on while a tick is due: the tick sees the jump first.
    advance(jump.jumpSeconds + 1);
    display->OnTimer(mainwnd::TIMER_CLOCK);
    // Program ticks, not the wall clock, tell how long ago the tick saw it.
    if (jump.changeAfterSeconds > 0) {
        const uint64_t until = platform::clock::TickCount64() + static_cast<uint64_t>(jump.changeAfterSeconds) * 1000;
        while (platform::clock::TickCount64() < until)
            platform::clock::Sleep(100);
    }
    EXPECT_EQ(host.SendMessage(platform::WM_TIMECHANGE), 0);
    const double shifted = (connection.GetBillingStart(0) - billingStart).GetTotalSeconds();
    EXPECT_EQ(shifted, jump.expectedShift);
    EXPECT_FALSE(provider->IsPulseBillingHeld());
    EXPECT_DOUBLE_EQ(display->State().pendingClockJump, 0);
}

INSTANTIATE_TEST_SUITE_P(Jumps, ClockJumps,
                         ::testing::Values(ClockJump{"Forty", 40, 0, 41}, ClockJump{"Twenty", 20, 0, 0},
                                           ClockJump{"FortyBack", -40, 0, -39},
                                           ClockJump{"FortySeenLongBefore", 40, 12, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The clock's ticks across the end of summer time go from 02:59:59 to
// 02:00:00: no jump. A small correction of the clock soon after must not
// take the wall clock's hour for one and move the line's start by it.
TEST_F(OnlineDisplayRun, TheEndOfSummerTimeIsNoClockJump)
{
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    connect(tarif);
    platform::clock::Pin(
        platform::clock::WallClock::from_time_t(tarifftest::LocalSeconds(2026, 10, 25, 2, 59, 50, 1)));
    startLinesNow();
    display->State().lastClockTick = display->State().previousClockTick = COleDateTime::GetCurrentTime();
    CActiveConnection& connection = provider->GetActiveConnection();
    for (int tick = 0; tick < 15; ++tick) {
        advance(1);
        display->OnTimer(mainwnd::TIMER_CLOCK);
    }
    EXPECT_EQ(display->State().lastClockTick.Format("%H:%M:%S"), "02:00:05");
    ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::Now() + std::chrono::seconds(2)));
    display->OnTimer(mainwnd::TIMER_CLOCK);
    EXPECT_EQ(host.SendMessage(platform::WM_TIMECHANGE), 0);
    EXPECT_EQ(connection.GetBillingStart(0).Format("%H:%M:%S"), "02:59:50");
    EXPECT_EQ(connection.GetStart(0).local.Format("%H:%M:%S"), "02:59:50");
}

TEST_F(OnlineDisplayRun, ClockChangeWhileHeldOnlyMarksTheController)
{
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    connect(tarif);
    CActiveConnection& connection = provider->GetActiveConnection();
    const COleDateTime billingStart = connection.GetBillingStart(0);
    provider->HoldPulseBilling();
    advance(61);
    display->OnTimer(mainwnd::TIMER_PULSE);  // counted, not billed
    EXPECT_DOUBLE_EQ(connection.GetCost(0), 16);
    display->OnTimeChange();
    EXPECT_EQ(connection.GetBillingStart(0), billingStart);
    EXPECT_TRUE(provider->IsPulseBillingHeld());
    EXPECT_EQ(provider->BillPendingPulses(), 1);
    EXPECT_DOUBLE_EQ(connection.GetCost(0), 22);
}

TEST_F(OnlineDisplayRun, JumpBeforeTheConnectDoesNotShiftIt)
{
    // Seen by the tick while dialing, then the line comes up, then the
    // clock change arrives.
    advance(40);
    display->OnTimer(mainwnd::TIMER_CLOCK);
    ASSERT_GT(std::abs(display->State().pendingClockJump.GetTotalSeconds()), 30);
    CTarif& tarif = makeTarif("id-good", "0193101", 60, 6, 10);
    connect(tarif);
    EXPECT_DOUBLE_EQ(display->State().pendingClockJump, 0);
    // The ticks went on during the dial.
    display->State().lastClockTick = display->State().previousClockTick = COleDateTime::GetCurrentTime();
    const COleDateTime billingStart = provider->GetActiveConnection().GetBillingStart(0);
    display->OnTimeChange();
    EXPECT_EQ(provider->GetActiveConnection().GetBillingStart(0), billingStart);
}

}  // namespace
