// A whole dial against the RAS stand-in: busy attempts, a connection, the
// running cost, the hang-up and its record in the cost log.
#include <algorithm>

#include <gmock/gmock.h>

#include "connection/MainWindowIds.h"
#include "platform/Clock.h"
#include "tariff/TarifProtocol.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "rasapi/Machine.h"

using namespace conntest;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

class DialToHangUp : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        writeNetwork("[defaults]\nresult=connect\n[number 0191111]\nresult=busy\n");
        makeProvider();
        ASSERT_TRUE(provider->Initialize());
        own = settings->GetConfig().GetEntryName();
    }

    bool anyBoxContains(const std::string& text)
    {
        auto all = boxes();
        return std::any_of(all.begin(), all.end(),
                           [&](const auto& box) { return box.text.find(text) != std::string::npos; });
    }

    std::string own;
};

TEST_F(DialToHangUp, BusyAttemptsThenAConnectionBilledAndLogged)
{
    settings->SetMaxDialAttempts(3);
    // Long against a busy attempt (about 2 s), so that a slow machine cannot
    // make an attempt look like a pause.
    settings->SetWaitingTimeForDialAttempts(60);

    // A busy provider: three attempts, a pause after the first two only.
    CTarif& busy = makeTarif("id-busy", "0191111");
    provider->SetCurrentTarif(&busy);
    std::vector<uint64_t> attemptTicks;
    window.onMessage = [&](platform::UINT msg, platform::WPARAM wParam) {
        if (msg == mainwnd::WM_DIALSTATUS_LINE0 && wParam == 1026)
            attemptTicks.push_back(platform::clock::TickCount64());
    };
    EXPECT_FALSE(provider->Connect());
    const uint64_t ended = platform::clock::TickCount64();
    window.onMessage = nullptr;
    EXPECT_EQ(dialedCount(), 3);
    ASSERT_EQ(attemptTicks.size(), 3u);
    // Each gap is one busy attempt plus the pause; after the last attempt
    // nothing waits.
    for (int gap = 0; gap < 2; ++gap)
        EXPECT_GE(attemptTicks[gap + 1] - attemptTicks[gap], 60000u);
    EXPECT_LT(ended - attemptTicks[2], 60000u);
    const std::vector<std::string> attempts = {
        "Verbindungsaufbau Versuch-Nr.  1 mit 'Anbieter id-busy'", "Verbindungsaufbau Versuch-Nr.  1 mit 'Anbieter id-busy'",
        "Verbindungsaufbau Versuch-Nr.  2 mit 'Anbieter id-busy'", "Verbindungsaufbau Versuch-Nr.  2 mit 'Anbieter id-busy'",
        "Verbindungsaufbau Versuch-Nr.  3 mit 'Anbieter id-busy'", "Verbindungsaufbau Versuch-Nr.  3 mit 'Anbieter id-busy'"};
    EXPECT_EQ(window.infoTexts, attempts);
    EXPECT_THAT(window.statusTexts, Contains("Wähle -0191111 ........"));
    EXPECT_TRUE(anyBoxContains("Der Verbindungsaufbau zum gewählten Anbieter ist fehlgeschlagen."));
    EXPECT_TRUE(anyBoxContains("Leitung 1: "));
    EXPECT_EQ(provider->GetConnectionState(-1), 0);
    EXPECT_EQ(provider->GetConnectPending(), 0);

    // A good provider: connected on the first attempt, the own entry dialed
    // with its number and left with it.
    CTarif& good = makeTarif("id-good", "0193101", 100, 6, 10);
    provider->SetCurrentTarif(&good);
    window.statusTexts.clear();
    // From here the cost clock moves only as the test says: the dial takes
    // no billed time, and a stall of the machine starts no interval.
    platform::clock::Pin(platform::clock::Now());
    ASSERT_TRUE(provider->Connect());
    ASSERT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_EQ(dialedCount(), 4);
    EXPECT_EQ(rasEntry.defaultConnection, own);
    EXPECT_THAT(window.statusTexts, Contains("Wähle -0193101 ........"));
    EXPECT_THAT(window.statusTexts, Contains("Verbindung hergestellt ..."));
    CActiveConnection& connection = provider->GetActiveConnection();
    EXPECT_EQ(connection.GetTarif(), &good);
    EXPECT_EQ(window.pulses, 1);  // the first interval at once
    EXPECT_DOUBLE_EQ(connection.GetCost(0), 10 + 10);

    // 250 s online at 100 s per interval: three started intervals.
    onlineFor(250000);
    const double running = connection.GetCost(0);
    LineBilling formula(nullptr);
    formula.SetTarif(&good);
    formula.RecalculateCost(0, 250);
    EXPECT_DOUBLE_EQ(running, formula.GetCost(0));
    EXPECT_DOUBLE_EQ(running, 10 + 3 * 10);

    const COleDateTime before = COleDateTime::GetCurrentTime() - COleDateTimeSpan(0, 1, 0, 0);
    // A slow hang-up: the entry's restore, after the line went down, takes
    // the next interval's start with it. The line is not billed for it.
    rasEntry.onEdit = [] { platform::clock::Advance(std::chrono::seconds(60)); };
    EXPECT_TRUE(provider->HangUp());
    rasEntry.onEdit = nullptr;
    EXPECT_EQ(provider->GetConnectionState(-1), 0);
    EXPECT_EQ(connection.GetTarif(), nullptr);
    EXPECT_EQ(provider->GetConnectionCount(), 0);
    EXPECT_EQ(entryNumber(own), "0193101");
    EXPECT_EQ(provider->GetRasEntryName(), own);

    // One record, the same cents as the display showed.
    const COleDateTime after = COleDateTime::GetCurrentTime() + COleDateTimeSpan(0, 1, 0, 0);
    EXPECT_DOUBLE_EQ(provider->GetRechnungsprotokoll().GetBetrag(before, after), running);
}

TEST_F(DialToHangUp, CancelDuringThePauseEndsTheDialWithoutError)
{
    settings->SetMaxDialAttempts(3);
    // An hour: a dial that waited out the pause could not end within half of
    // it, however slow the machine makes the attempt and the cancel.
    settings->SetWaitingTimeForDialAttempts(3600);
    CTarif& busy = makeTarif("id-busy", "0191111");
    provider->SetCurrentTarif(&busy);
    constexpr platform::UINT_PTR kCancelTimer = 77;
    window.onMessage = [&](platform::UINT msg, platform::WPARAM wParam) {
        // Busy is reported at state 2; the cancel comes well after the attempt ended.
        if (msg == mainwnd::WM_DIALSTATUS_LINE0 && (wParam >> 16) != 0)
            window.SetTimer(kCancelTimer, 5000);
        if (msg == platform::WM_TIMER && wParam == kCancelTimer) {
            window.KillTimer(kCancelTimer);
            provider->CancelDial();
        }
    };
    const uint64_t started = platform::clock::TickCount64();
    EXPECT_TRUE(provider->Connect());
    EXPECT_LT(platform::clock::TickCount64() - started, 1800000u);
    EXPECT_EQ(dialedCount(), 1);
    EXPECT_FALSE(anyBoxContains("fehlgeschlagen"));
    EXPECT_EQ(provider->GetConnectionState(-1), 0);
}

TEST_F(DialToHangUp, PremiumNumberIsRefusedAtOnceWithTheWarning)
{
    settings->SetMaxDialAttempts(3);
    settings->SetWaitingTimeForDialAttempts(60);
    CTarif& premium = makeTarif("id-0190", "0190123456");
    provider->SetCurrentTarif(&premium);
    const uint64_t started = platform::clock::TickCount64();
    EXPECT_FALSE(provider->Connect());
    EXPECT_LT(platform::clock::TickCount64() - started, 30000u);
    EXPECT_EQ(dialedCount(), 0);
    auto all = boxes();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().caption, "Warnung");
    EXPECT_THAT(all.back().text, HasSubstr("0190 bzw 0900"));
    EXPECT_NE(all.back().flags & platform::MB_SYSTEMMODAL, 0u);
}

TEST_F(DialToHangUp, ForeignConnectionRefusesTheDial)
{
    addEntry("Fremd", "0193101", "isdn", "ISDN-Adapter");
    EXPECT_THAT(runTool({"rasphone", "dial", "Fremd"}), HasSubstr("result;0"));
    CTarif& good = makeTarif("id-good", "0193101");
    provider->SetCurrentTarif(&good);
    EXPECT_TRUE(provider->Connect());
    EXPECT_EQ(dialedCount(), 1);  // only the other program's
    EXPECT_TRUE(anyBoxContains("Es ist noch eine Verbindung aktiv!"));
    runTool({"rasphone", "hangup", "Fremd"});
}

TEST_F(DialToHangUp, HangUpThatDoesNotTakeIsRetriedAndShown)
{
    CTarif& good = makeTarif("id-good", "0193101");
    provider->SetCurrentTarif(&good);
    ASSERT_TRUE(provider->Connect());
    ASSERT_EQ(provider->GetConnectionState(-1), 1);
    writeFaults("wontdrop\n");
    EXPECT_FALSE(provider->HangUp());
    EXPECT_TRUE(anyBoxContains("Die Verbindung konnte nicht getrennt werden."));
    // Still up and still billed; nothing was logged as ended.
    EXPECT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_EQ(provider->GetActiveConnection().GetTarif(), &good);
    EXPECT_FALSE(provider->IsPulseBillingHeld());
    const COleDateTime day = COleDateTime::GetCurrentTime();
    EXPECT_EQ(provider->GetRechnungsprotokoll().GetBetrag(day - COleDateTimeSpan(1.0), day + COleDateTimeSpan(1.0)),
              0);

    std::remove(rasapi::FaultsFile().c_str());
    EXPECT_TRUE(provider->HangUp());
    EXPECT_EQ(provider->GetConnectionState(-1), 0);
}

TEST_F(DialToHangUp, AfterAutoDialOnlyTheProgramsOwnLineIsEnded)
{
    addEntry("Fremd", "0193101", "isdn", "ISDN-Adapter");
    EXPECT_THAT(runTool({"rasphone", "dial", own}), HasSubstr("result;0"));
    EXPECT_THAT(runTool({"rasphone", "dial", "Fremd"}), HasSubstr("result;0"));
    provider->SetAfterDllStart(true);
    EXPECT_TRUE(provider->HangUp());
    const std::string left = runTool({"rasphone", "connections"});
    EXPECT_THAT(left, HasSubstr("Fremd;"));
    EXPECT_THAT(left, ::testing::Not(HasSubstr(own + ";")));
    runTool({"rasphone", "hangup", "Fremd"});
}

}  // namespace

namespace {

TEST_F(DialToHangUp, FreeMinutesOfTheTariffAreCountedUntilTheHangUpBegins)
{
    // Rebound to a tariff engine: its free-minute log counts the call and the time.
    provider.reset();
    CTarif& free = makeTarif("id-free", "0193101", 60, 0, 0);
    free.SetHasFreeMinutes(true);
    free.SetCalls(1);  // called before: no free-minutes dialog
    makeProvider();
    useModule();
    ASSERT_TRUE(provider->Initialize());
    CTarifProtocol record;
    record.SetMinutes(10);
    record.SetCalls(4);
    modul.GetProtocolMap().SetAndSave("id-free", record);

    provider->SetCurrentTarif(&free);
    platform::clock::Pin(platform::clock::Now());
    ASSERT_TRUE(provider->Connect());
    ASSERT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_EQ(modul.GetProtocolMap().Lookup("id-free")->GetCalls(), 5);
    onlineFor(130000);
    // A slow hang-up: the entry's restore, after the line went down, takes
    // a minute. The free minutes stop with the line, as its cost does.
    rasEntry.onEdit = [] { platform::clock::Advance(std::chrono::seconds(60)); };
    EXPECT_TRUE(provider->HangUp());
    rasEntry.onEdit = nullptr;
    // Two minutes and a started third.
    EXPECT_EQ(modul.GetProtocolMap().Lookup("id-free")->GetMinutes(), 13);
}

}  // namespace
