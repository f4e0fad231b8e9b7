// The setup wizard's line and device checks on a machine of their own: the
// dial-up devices of the RAS stand-in, a modem on a pseudo-terminal (a real
// second process) and simulated telephony lines. A small page routes the
// checks' messages and timers back into them, as the wizard's search page
// does, and notes what the user would see in its status line.
#include <algorithm>
#include <map>
#include <thread>

#include <gmock/gmock.h>

#include "brindl/UT_RAS.h"
#include "brindlcomm/ModemInfo.h"
#include "brindlcomm/SerialMFC.h"
#include "brindlcomm/TapiComm.h"
#include "connection/DeviceCheckPage.h"
#include "connection/RasCheck.h"
#include "connection/RasDevice.h"
#include "connection/RasEntryAdapter.h"
#include "connection/SerialModem.h"
#include "connection/TapiDevice.h"
#include "platform/Clock.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "tests/support/FakeModem.h"
#include "tests/support/TestRoot.h"

using namespace conntest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace devicecheck;

namespace {

// Each check gets its messages only while its pointer below is set. Whatever finds no taker ends
// up in `messages`, so a test wires up just the checks it runs and asserts on what is left over.
class CheckPage : public DeviceCheckPage {
public:
    void SetStatusLine(const std::string& text) override { statusLines.push_back(text); }

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override
    {
        if (msg == platform::WM_TIMER) {
            // Killed before the callback, which makes each timer fire once per setting. A handler
            // can then set the same id again without this line removing the new timer.
            KillTimer(wParam);
            timers.push_back(static_cast<int>(wParam));
            // Noted before the callback runs, so time spent in the handler does not count towards
            // the measured wait.
            timerTicks[static_cast<int>(wParam)] = platform::clock::TickCount64();
            if (onTimer)
                onTimer(static_cast<int>(wParam));
            return 0;
        }
        // The pointer is part of the condition here and in the branches below: with no check
        // attached, the message is recorded instead of being lost.
        if (msg == CSerialWnd::mg_nDefaultComMsg && serial) {
            serial->OnSerialEvent(this, static_cast<platform::DWORD>(wParam));
            return 0;
        }
        if (msg == TapiComm::mg_nDefaultTapiMsg && tapi) {
            tapi->OnTapiMessage(this, wParam);
            return 0;
        }
        if (msg == CUT_RAS::mg_nDefaultRasMsg && rasDevice) {
            rasDevice->RasMsg(this, static_cast<platform::DWORD>(wParam));
            return 0;
        }
        if (msg == CUT_RAS::mg_nDefaultRasCheckMsg && rasCheck) {
            rasCheck->RasMsgCheck(this, static_cast<platform::DWORD>(wParam), static_cast<int>(lParam));
            return 0;
        }
        messages.push_back({msg, wParam, lParam});
        return 0;
    }

    // Searches the whole history and ignores lParam. Nothing in this fixture empties `messages`,
    // so a message from an earlier step of the same test still counts as posted.
    bool Posted(platform::UINT msg, platform::WPARAM wParam) const
    {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const Message& m) { return m.msg == msg && m.wParam == wParam; });
    }

    struct Message {
        platform::UINT msg;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
    };
    std::vector<Message> messages;
    std::vector<std::string> statusLines;
    std::vector<int> timers;
    // Holds the latest firing of each id only, while `timers` holds one entry per firing and is
    // the one to count repeats with.
    std::map<int, uint64_t> timerTicks;
    std::function<void(int)> onTimer;
    // Borrowed pointers to objects local to a test body. Messages may be pumped only while those
    // objects live, since WindowProc calls straight through them.
    SerialModem* serial = nullptr;
    TapiDevice* tapi = nullptr;
    RasDevice* rasDevice = nullptr;
    RasCheck* rasCheck = nullptr;
};

class DeviceChecks : public ConnectionTest {
protected:
    void SetUp() override
    {
        // The base comes first: `settings`, read on the next line, belongs to it.
        ConnectionTest::SetUp();
        own = settings->GetConfig().GetEntryName();
    }

    // Handles queued messages until `done` holds. The limit `ms` runs on the program clock,
    // whereas each pause is real time. `done` is tested before the limit, so a condition that
    // already holds succeeds without pumping anything.
    bool pumpUntil(const std::function<bool()>& done, uint32_t ms)
    {
        const uint64_t end = platform::clock::TickCount64() + ms;
        while (!done()) {
            if (platform::clock::TickCount64() > end)
                return false;
            platform::PumpWaitingMessages();
            // A real pause: on the fast clock a program-time one would spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Counts status lines that contain `part`, not occurrences: a line with the text in it twice
    // counts once.
    int statusCount(const std::string& part)
    {
        return static_cast<int>(std::count_if(page.statusLines.begin(), page.statusLines.end(), [&](const auto& line) {
            return line.find(part) != std::string::npos;
        }));
    }

    // One modem per line: name, port, rate, a flag field and the user init string, which may be
    // empty. The names are matched against the candidates given to CollectSerialModems.
    void writeModems(const std::string& text) { testsupport::WriteFile(testsupport::PlatformRoot() / "comm" / "modems", text); }

    // The device check and the check dial set up for this machine's own
    // entry, with the page's messages and timers routed back into them as
    // the wizard's search page routes them; `usable` is set once a device
    // is reported usable.
    void attachChecks(RasDevice& devices, RasCheck& check, bool& usable)
    {
        // A failed ASSERT in a helper leaves only the helper. Callers therefore wrap the call in
        // ASSERT_NO_FATAL_FAILURE, or the test would go on with checks that were never routed.
        ASSERT_EQ(devices.Init(settings.get(), own), 0);
        check.Init(settings.get(), own);
        page.rasDevice = &devices;
        page.rasCheck = &check;
        // The lambda keeps references to the caller's objects and flag, so they must outlive all
        // pumping that follows.
        page.onTimer = [&](int id) {
            // This timer is the sign of success: it is the only place that sets `usable`, so
            // waiting for the flag means waiting for a device that passed.
            if (id == TIMER_DIAL_RAS) {
                devices.OnDialTimer(&page);
                usable = true;
            }
            if (id == TIMER_RAS)
                devices.OnCheckTimer(&page);
            if (id == TIMER_RAS_RETRY)
                devices.CheckNext(&page);
        };
    }

    std::string own;
    CheckPage page;
};

// Serial modems -------------------------------------------------------------

struct ProbeCase {
    std::vector<std::string> modemOptions;
    bool usable;
    // The exact commands the modem must have received, in order. A probe that sends one more after
    // a refusal fails the case.
    std::vector<std::string> commands;
    // Lets GoogleTest name a failing case by its modem options instead of dumping raw bytes.
    friend void PrintTo(const ProbeCase& c, std::ostream* out) { *out << testing::PrintToString(c.modemOptions); }
};

// The fixture's page and helpers combined with one ProbeCase per run, so each case starts with its
// own page and an empty history.
class SerialProbe : public DeviceChecks, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(SerialProbe, AnswersDecideWhetherTheModemIsUsable)
{
    const ProbeCase& c = GetParam();
    testsupport::FakeModem modem(c.modemOptions);
    ASSERT_TRUE(modem.IsRunning());
    // 33600 has no rate of its own: the port opens at 9600.
    writeModems("Testmodem;" + modem.Port() + ";33600;0;\n");
    SerialModem probe;
    probe.SetSettings(settings.get());
    page.serial = &probe;
    // Two timers with opposite meanings: TIMER_SERIAL ends the wait for an answer, TIMER_DIAL ends
    // the wait after a successful probe.
    page.onTimer = [&](int id) {
        if (id == TIMER_SERIAL)
            probe.OnReplyTimer(&page);
        if (id == TIMER_DIAL)
            probe.OnDialTimer(&page);
    };
    std::vector<std::string> candidates = {"Standardmodem", "Testmodem"};
    std::vector<std::string> found;
    // Names found in the modem list move from `candidates` to `found`. 'Standardmodem' has no
    // entry there and stays behind for another kind of check.
    probe.CollectSerialModems(candidates, found);
    EXPECT_EQ(found, std::vector<std::string>{"Testmodem"});
    EXPECT_EQ(candidates, std::vector<std::string>{"Standardmodem"});

    ASSERT_EQ(probe.StartCheck(&page), 0);
    const std::string usable = "Es wurde festgestellt, dass 'Testmodem'";
    const std::string failed = "Das Modem 'Testmodem' konnte nicht";
    // Waits for either verdict, so that a wrong one shows up at once in the counts below instead
    // of as a timeout.
    ASSERT_TRUE(pumpUntil([&] { return statusCount(usable) + statusCount(failed) > 0; }, 60000))
        << testing::PrintToString(page.statusLines);
    EXPECT_EQ(statusCount(usable), c.usable ? 1 : 0);
    // With a single modem, a failure also exhausts the list and is reported as such. A usable
    // modem stops the search before that message.
    EXPECT_EQ(page.Posted(WM_CHECK_FINISHED, ALL_MODEMS_CHECKED), !c.usable);
    // A refused ATM0 is still followed by ATX3, whereas a bad or absent answer to ATE0 ends the
    // probe after that one command.
    EXPECT_EQ(modem.Commands(), c.commands);
}

INSTANTIATE_TEST_SUITE_P(
    Modems, SerialProbe,
    ::testing::Values(ProbeCase{{}, true, {"ATE0", "ATM0", "ATX3"}},
                      // ATM0 may be refused: the speaker is not needed.
                      ProbeCase{{"m0=error"}, true, {"ATE0", "ATM0", "ATX3"}},
                      ProbeCase{{"answer=error"}, false, {"ATE0"}},
                      // Numeric answers are no usable answers.
                      ProbeCase{{"answer=numeric"}, false, {"ATE0"}},
                      // No answer within 10 s.
                      ProbeCase{{"answer=silent"}, false, {"ATE0"}}));

TEST_F(DeviceChecks, SlowModemsWaitLongerBeforeTheyAreReportedUsable)
{
    // The numbered entries are read up to the first empty one: Modem2 is blank, so Modem3 is not
    // reached and 'Never' must be missing from the list. 'Fax' is appended to three names that do
    // not come from this file.
    testsupport::WriteFile(programFolder / "modem.ini", "[Modems]\nModem1=Fax\nModem2=\nModem3=Never\n");
    SerialModem probe;
    probe.SetSettings(settings.get());
    EXPECT_THAT(probe.GetSlowModems(), ElementsAre("Creatix SG 2834", "Courier", "Acer Modem 56 Surf", "Fax"));
    EXPECT_EQ(probe.ComputeWaitTime("Standardmodem"), 5000);
    // A slow name matches anywhere within the modem's name: 'Super Fax 56k' contains 'Fax' and
    // waits 35000 ms instead of 5000. 'US Robotics Courier' below is slow through 'Courier' in the
    // same way.
    EXPECT_EQ(probe.ComputeWaitTime("Super Fax 56k"), 35000);

    testsupport::FakeModem modem;
    ASSERT_TRUE(modem.IsRunning());
    writeModems("US Robotics Courier;" + modem.Port() + ";57600;0;\n");
    std::vector<std::string> candidates = {"US Robotics Courier"}, found;
    probe.CollectSerialModems(candidates, found);
    page.serial = &probe;
    bool usable = false;
    page.onTimer = [&](int id) {
        if (id == TIMER_DIAL) {
            probe.OnDialTimer(&page);
            usable = true;
        }
    };
    ASSERT_EQ(probe.StartCheck(&page), 0);
    // ATX3 is the last command of the probe, so the waiting time starts about here.
    ASSERT_TRUE(pumpUntil([&] { return !modem.Commands().empty() && modem.Commands().back() == "ATX3"; }, 30000));
    const uint64_t answered = platform::clock::TickCount64();
    ASSERT_TRUE(pumpUntil([&] { return usable; }, 60000));
    // One second below the 35000 ms wait, because `answered` is read by polling and can lie a
    // little after the moment the timer was set.
    EXPECT_GE(page.timerTicks[TIMER_DIAL] - answered, 34000u);
}

TEST_F(DeviceChecks, AModemThatStreamsWithoutLineEndsCannotGrowTheBuffer)
{
    testsupport::FakeModem modem({"stream=1"});
    ASSERT_TRUE(modem.IsRunning());
    writeModems("Plappermodem;" + modem.Port() + ";57600;0;\n");
    SerialModem probe;
    probe.SetSettings(settings.get());
    std::vector<std::string> candidates = {"Plappermodem"}, found;
    probe.CollectSerialModems(candidates, found);
    page.serial = &probe;
    // Sampled on every turn of the wait loop, so growth during the stream is seen and not just the
    // size left at the end.
    size_t largest = 0;
    bool timedOut = false;
    page.onTimer = [&](int id) {
        if (id == TIMER_SERIAL) {
            probe.OnReplyTimer(&page);
            timedOut = true;
        }
    };
    ASSERT_EQ(probe.StartCheck(&page), 0);
    EXPECT_TRUE(pumpUntil(
        [&] {
            largest = std::max(largest, probe.GetReceiveBufferSize());
            return timedOut;
        },
        60000));
    // Proves that streamed data did arrive. Without this, an empty buffer would satisfy the upper
    // limit below and the test would show nothing.
    EXPECT_GT(largest, 0u);
    EXPECT_LE(largest, SerialModem::kMaxReceiveBuffer);
    EXPECT_TRUE(page.Posted(WM_CHECK_FINISHED, ALL_MODEMS_CHECKED));
}

TEST_F(DeviceChecks, APortThatCannotBeOpenedIsReportedAndTheNextModemFollows)
{
    testsupport::FakeModem modem;
    ASSERT_TRUE(modem.IsRunning());
    // No device stands behind COM9 here, while the second entry has a running modem. The order
    // matters: the failing port has to come first.
    writeModems("Geistermodem;COM9;57600;0;\nTestmodem;" + modem.Port() + ";57600;0;\n");
    SerialModem probe;
    probe.SetSettings(settings.get());
    std::vector<std::string> candidates = {"Geistermodem", "Testmodem"}, found;
    probe.CollectSerialModems(candidates, found);
    page.serial = &probe;
    page.onTimer = [&](int id) {
        if (id == TIMER_DIAL)
            probe.OnDialTimer(&page);
    };
    // Succeeds although the first port fails. The status line for 'Geistermodem' is expected
    // before anything is pumped, so that failure is handled within this call.
    ASSERT_EQ(probe.StartCheck(&page), 0);
    EXPECT_EQ(statusCount("Das Modem 'Geistermodem' konnte nicht"), 1);
    EXPECT_TRUE(pumpUntil([&] { return statusCount("dass 'Testmodem'") == 1; }, 60000));
}

// Dial-up devices -----------------------------------------------------------

TEST_F(DeviceChecks, AnIsdnCardBesideAVpnAdapterIsFoundAndItsCheckDialConnects)
{
    // Both ISDN ports carry the same device name. Later the foreign line and the check dial are up
    // through 'ISDN-Karte' at the same time.
    testsupport::WriteFile(rasapi::DevicesFile(),
                           "isdn;ISDN-Karte;ISDN1-1\nisdn;ISDN-Karte;ISDN1-2\nvpn;WAN Miniport (PPTP);VPN1-1\n");
    // The device check dials 0 and gets a busy signal, which is enough to show that the device can
    // dial. The two longer numbers have sections of their own and connect.
    writeNetwork("[defaults]\nresult=noanswer\n[number 0]\nexact=1\nresult=busy\n[number 0193900]\nfree=1\n"
                 "result=connect\n[number 0191111]\nresult=connect\n");
    CUT_RAS ras;
    RasDevice devices(&ras, &rasEntry);
    RasCheck check(&ras, &rasEntry);
    bool usable = false;
    ASSERT_NO_FATAL_FAILURE(attachChecks(devices, check, usable));
    ASSERT_EQ(devices.StartCheck(&page, {"ISDN-Karte"}, {}), 0);
    ASSERT_TRUE(pumpUntil([&] { return usable; }, 60000)) << testing::PrintToString(page.statusLines);
    EXPECT_EQ(devices.GetCurrentDevice(), "ISDN-Karte");
    std::string type;
    EXPECT_TRUE(devices.GetDeviceType("ISDN-Karte", type));
    EXPECT_EQ(type, "isdn");
    EXPECT_EQ(statusCount("für den Aufbau der kostenlosen Verbindung geeignet"), 1);

    // A line of another program is up while the wizard checks.
    addEntry("Fremd", "0191111", "isdn", "ISDN-Karte");
    ASSERT_NE(runTool({"rasphone", "dial", "Fremd"}).find("result;0"), std::string::npos);

    check.SetDialPrefix("");
    // Returns 0 once the dial has started; the connection itself is reported later by
    // WM_CHECK_CONNECTED, which carries the family passed here.
    ASSERT_EQ(check.StartCheck(&page, "ISDN-Karte", "isdn", kFamilyRas, 0, 5000), 0);
    // The next attempt would try the outside-line digit.
    EXPECT_EQ(check.GetNextDialPrefix(), "0");
    EXPECT_EQ(check.GetDialPrefix(), "");
    ASSERT_TRUE(pumpUntil([&] { return page.Posted(WM_CHECK_CONNECTED, kFamilyRas); }, 60000));
    EXPECT_TRUE(page.Posted(WM_CHECK_PROGRESS, 23));
    platform::PumpWaitingMessages();
    auto connections = rasapi::ListConnections();
    ASSERT_TRUE(connections);
    // The foreign line and the check's own. This makes the count of one after the hang-up
    // meaningful.
    EXPECT_EQ(connections->size(), 2u);

    // The check's hang-up drops its own line only, after letting it settle.
    const uint64_t start = platform::clock::TickCount64();
    check.HangUp();
    // The settling time is at least 500 ms on the program clock and passes inside HangUp, so the
    // call blocks for that long.
    EXPECT_GE(platform::clock::TickCount64() - start, 500u);
    connections = rasapi::ListConnections();
    ASSERT_TRUE(connections);
    ASSERT_EQ(connections->size(), 1u);
    EXPECT_EQ(connections->front().entry, "Fremd");
    runTool({"rasphone", "hangup", "Fremd"});
}

// A device the wizard listed that has gone since (a modem unplugged during
// the search) is no device to check: its check must not dial through the
// device RAS would put in its place and report the gone one usable.
TEST_F(DeviceChecks, ADeviceThatWentIsReportedMissingAndNotCheckedThroughAnother)
{
    testsupport::WriteFile(rasapi::DevicesFile(), "isdn;ISDN-Karte;ISDN1-1\nmodem;Standardmodem;COM1\n");
    writeNetwork("[defaults]\nresult=noanswer\n[number 0]\nexact=1\nresult=busy\n[number 0193900]\nfree=1\n"
                 "result=connect\n");
    // The library's own entry class, as the wizard uses it: it falls back
    // to the first device for one RAS does not know.
    RasEntryAdapter library;
    CUT_RAS ras;
    RasDevice devices(&ras, &library);
    RasCheck check(&ras, &library);
    bool usable = false;
    ASSERT_NO_FATAL_FAILURE(attachChecks(devices, check, usable));
    // The first list holds ISDN devices, the second modems, and they are tried in that order. A
    // missing first device does not fail the start; the search moves on to 'Standardmodem'.
    ASSERT_EQ(devices.StartCheck(&page, {"Weg-Karte"}, {"Standardmodem"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return usable; }, 60000)) << testing::PrintToString(page.statusLines);
    EXPECT_EQ(devices.GetCurrentDevice(), "Standardmodem");
    EXPECT_EQ(statusCount("'Weg-Karte' konnte nicht"), 1) << testing::PrintToString(page.statusLines);
    EXPECT_EQ(statusCount("'Weg-Karte' für den Aufbau"), 0);
    // Compares the whole log, so a single extra dial fails the test, including one made through
    // 'Standardmodem' in the name of 'Weg-Karte'.
    EXPECT_EQ(testsupport::ReadFile(rasapi::DialedLogFile()), own + ";0;Standardmodem;\n")
        << "the gone card's check dialed nothing";
    devices.HangUp();

    // The free account's check dial through the gone card is refused too.
    EXPECT_EQ(check.StartCheck(&page, "Weg-Karte", "isdn", kFamilyRas, 0, 5000), kNoDevice);
    EXPECT_EQ(testsupport::ReadFile(rasapi::DialedLogFile()), own + ";0;Standardmodem;\n");
    // A refusal leaves the check object usable: the same one then dials through a device that
    // exists.
    EXPECT_EQ(check.StartCheck(&page, "Standardmodem", "modem", kFamilyRas, 0, 5000), 0);
    check.HangUp();
}

// Cancelling the wizard before any check dial ends its checks: with no
// line to let settle, that takes no time at all.
TEST_F(DeviceChecks, ChecksThatNeverDialedEndWithoutWaiting)
{
    testsupport::WriteFile(rasapi::DevicesFile(), "isdn;ISDN-Karte;ISDN1-1\n");
    platform::clock::Pin(platform::clock::Now());
    // With the clock pinned and sleeps moving it, program time changes only through waits. A
    // settling pause of 500 ms would show as exactly 500, so the test can demand 0 however slow
    // the machine is.
    platform::clock::SetSleepAdvancesForTest(true);
    const int64_t start = platform::clock::MonotonicMs();
    {
        CUT_RAS ras;
        RasDevice devices(&ras, &rasEntry);
        RasCheck check(&ras, &rasEntry);
        EXPECT_EQ(devices.Init(settings.get(), own), 0);
        check.Init(settings.get(), own);
        check.HangUp();
    }
    EXPECT_EQ(platform::clock::MonotonicMs() - start, 0);
    platform::clock::SetSleepAdvancesForTest(false);
}

TEST_F(DeviceChecks, RetryableRefusalsAreTriedFourTimesAndTheOthersSkippedAtOnce)
{
    // The first modem refuses with 610, which is worth retrying; the second gives the refusal that
    // ends its check at once.
    testsupport::WriteFile(rasapi::DevicesFile(), "modem;Wackelmodem;COM2;refuse=610\nmodem;Belegtmodem;COM3;refuse\n");
    writeNetwork("[defaults]\nresult=noanswer\n");
    CUT_RAS ras;
    RasDevice devices(&ras, &rasEntry);
    ASSERT_EQ(devices.Init(settings.get(), own), 0);
    page.rasDevice = &devices;
    std::vector<uint64_t> checks;
    page.onTimer = [&](int id) {
        // Only the retry timer leads anywhere. Each firing starts the next try, or the next device
        // once the tries are used up.
        if (id == TIMER_RAS_RETRY)
            devices.CheckNext(&page);
    };
    ASSERT_EQ(devices.StartCheck(&page, {}, {"Wackelmodem", "Belegtmodem"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return page.Posted(WM_CHECK_FINISHED, ALL_RAS_DEVICES_CHECKED); }, 120000));
    EXPECT_EQ(statusCount("ISDN-Leitung an 'Wackelmodem' wird"), 4);
    // Four tries need only three retry timers: the first try starts without one, and after the
    // fourth the search goes on to 'Belegtmodem'.
    EXPECT_EQ(std::count(page.timers.begin(), page.timers.end(), static_cast<int>(TIMER_RAS_RETRY)), 3);
    // 633 (as 94 from the library) gives no second try.
    EXPECT_EQ(statusCount("ISDN-Leitung an 'Belegtmodem' wird"), 1);
    EXPECT_GE(statusCount("konnte nicht für den Verbindungsaufbau genutzt werden"), 2);
}

TEST_F(DeviceChecks, CheckDialThroughADialToneModemAddsX3AndPutsTheOldStringBack)
{
    // The fourth field separates the two modems: 'Standardmodem' with 0x100 gets X3 added for the
    // check dial, 'Altmodem' with 0 does not. The last field is the init string that has to
    // survive.
    writeModems("Standardmodem;COM1;57600;0x100;\nAltmodem;COM4;57600;0;AT&F\n");
    testsupport::WriteFile(rasapi::DevicesFile(), "modem;Standardmodem;COM1\nmodem;Altmodem;COM4\n");
    writeNetwork("[defaults]\nresult=noanswer\n");
    CUT_RAS ras;
    RasCheck check(&ras, &rasEntry);
    check.Init(settings.get(), own);
    check.SetDialPrefix("00");
    ASSERT_EQ(check.StartCheck(&page, "Standardmodem", "modem", kFamilyRas, 0, 5000), 0);
    CModemInfo info;
    char userInit[64];
    // Read back through CModemInfo and not from the check, which shows that the change reached the
    // modem's stored settings.
    info.GetModemUserInit("Standardmodem", userInit, sizeof userInit);
    EXPECT_STREQ(userInit, "ATX3");
    // A second attempt keeps the string it first found.
    check.SetDialPrefix("0");
    // By now the stored string is 'ATX3'. If this attempt saved it as the old one, the restore
    // below would put 'ATX3' back instead of the empty string.
    check.StartCheck(&page, "Standardmodem", "modem", kFamilyRas, 1, 5000);
    EXPECT_EQ(check.RestoreUserInitString(), 1);
    info.GetModemUserInit("Standardmodem", userInit, sizeof userInit);
    EXPECT_STREQ(userInit, "");
    // The first restore uses up the saved string, so a second call finds nothing to do and returns
    // 0. It can therefore be repeated without overwriting a later change.
    EXPECT_EQ(check.RestoreUserInitString(), 0);

    // A modem that cannot wait for the dial tone keeps its string.
    check.SetDialPrefix("0");
    check.StartCheck(&page, "Altmodem", "modem", kFamilyRas, 0, 5000);
    info.GetModemUserInit("Altmodem", userInit, sizeof userInit);
    EXPECT_STREQ(userInit, "AT&F");
    check.HangUp();
}

TEST_F(DeviceChecks, AFailingCheckDialReportsItsErrorAttemptAndRetryDelay)
{
    writeNetwork("[defaults]\nresult=noanswer\n[number 0193900]\nresult=busy\n");
    CUT_RAS ras;
    RasCheck check(&ras, &rasEntry);
    check.Init(settings.get(), own);
    // Needed for the result: the dial's notices reach RasMsgCheck only through this pointer, and
    // it is their handling that leads to the error message awaited below.
    page.rasCheck = &check;
    check.SetDialPrefix("");
    ASSERT_EQ(check.StartCheck(&page, "Standardmodem", "modem", kFamilySerial, 0, 8000), 0);
    ASSERT_TRUE(pumpUntil([&] {
        return std::any_of(page.messages.begin(), page.messages.end(),
                           [](const auto& m) { return m.msg == MYWM_ERRORHANDLING; });
    }, 60000));
    const auto it = std::find_if(page.messages.begin(), page.messages.end(),
                                 [](const auto& m) { return m.msg == MYWM_ERRORHANDLING; });
    // The high word repeats the retry delay passed to StartCheck, here 8000 ms, and the low word
    // the family. A delay has to stay below 65536 to fit.
    EXPECT_EQ(it->wParam, (8000u << 16) | kFamilySerial);
    // The attempt is passed as 0 but reported counting from 1. It sits in the high word above RAS
    // error 676, a busy line: 65536 + 676 = 66212.
    EXPECT_EQ(static_cast<uint32_t>(it->lParam), (1u << 16) | 676u);
    EXPECT_EQ(check.GetLastError(), 676);
    auto connections = rasapi::ListConnections();
    ASSERT_TRUE(connections);
    // The failed dial has released its line by the time the error is reported, with no HangUp from
    // the test.
    EXPECT_TRUE(connections->empty());
}

// Telephony lines ------------------------------------------------------------

TEST_F(DeviceChecks, TapiLinesAreProbedByATestCall)
{
    // Each line gives a name and how it behaves when called. 'Defekt' cannot be opened, and 'Schon
    // seriell' would work but is passed below as already covered by the serial check.
    testsupport::WriteFile(testsupport::PlatformRoot() / "comm" / "tapi",
                           "Virtuelles Modem;silence\nDefekt;closed\nISDN-Leitung;progress;200\nSchon seriell;progress\n");
    TapiDevice lines;
    lines.SetSettings(settings.get());
    std::vector<std::string> candidates = {"Virtuelles Modem", "Defekt", "ISDN-Leitung", "Schon seriell"};
    lines.CollectTapiDevices(candidates, {"Schon seriell"});
    EXPECT_THAT(lines.GetLines(), ElementsAre("Virtuelles Modem", "ISDN-Leitung"));
    // Only accepted lines leave `candidates`. The closed and the excluded one both stay, in their
    // old order.
    EXPECT_THAT(candidates, ElementsAre("Defekt", "Schon seriell"));

    page.tapi = &lines;
    bool usable = false;
    page.onTimer = [&](int id) {
        if (id == TIMER_TAPI)
            lines.OnCallTimer(&page);
        if (id == TIMER_DIAL_TAPI) {
            lines.OnDialTimer(&page);
            usable = true;
        }
    };
    ASSERT_EQ(lines.StartCheck(&page), 0);
    // The silent line times out after 60 s; the next one makes progress.
    ASSERT_TRUE(pumpUntil([&] { return usable; }, 120000));
    EXPECT_EQ(statusCount("Das virtuelle Modem 'Virtuelles Modem' konnte nicht"), 1);
    EXPECT_EQ(lines.GetCurrentLine(), "ISDN-Leitung");
    EXPECT_EQ(statusCount("dass 'ISDN-Leitung' für den Aufbau"), 1);
    // The search ended on a usable line, so the message for an exhausted list must not appear.
    EXPECT_FALSE(page.Posted(WM_CHECK_FINISHED, ALL_TAPI_DEVICES_CHECKED));
}

TEST_F(DeviceChecks, ALineListWithoutSeparatorsHasNoLines)
{
    TapiDevice lines;
    // This test writes no telephony list, so the candidate matches nothing and the object holds no
    // lines.
    std::vector<std::string> candidates = {"Virtuelles Modem"};
    lines.CollectTapiDevices(candidates, {});
    EXPECT_TRUE(lines.GetLines().empty());
    // An empty list is signalled twice: by the non-zero return value and by the same finished
    // message that ends an unsuccessful search. The pump delivers whatever is still queued before
    // the check for it.
    ASSERT_NE(lines.StartCheck(&page), 0);
    platform::PumpWaitingMessages();
    EXPECT_TRUE(page.Posted(WM_CHECK_FINISHED, ALL_TAPI_DEVICES_CHECKED));
}

}  // namespace
