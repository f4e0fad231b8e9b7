/*
 * Dials through the RAS functions against a network described by small text files and checks the
 * notices, states, errors and handles that come back. A test writes rules for the numbers, adds
 * entries, dials, and then waits for a notice in the shared log or for a state of the handle. The
 * rules decide whether a number connects, fails at a step, is held or is dropped later. A
 * connection keeps its port until it is hung up or has gone by itself, so tests that dial twice on
 * one device depend on that order.
 */
#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rasapi/Machine.h"
#include "tests/rasapi/RasTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace rastest;
using ::testing::ElementsAreArray;

namespace {

// Builds the expected notices of a sub-entry whose steps all succeed: Of(1, {0, 1}) gives {1, 0,
// 0} and {1, 1, 0}.
std::vector<Notice> Of(DWORD sub, std::initializer_list<DWORD> states)
{
    std::vector<Notice> out;
    for (DWORD s : states)
        out.push_back({sub, s, 0});
    return out;
}

// True once the last notice ends the dial as a whole, connected or with an error. wholeSub is 1
// for a single line and 0 for a bundle, where an error on one channel must not end the wait.
bool Ended(const std::vector<Notice>& n, DWORD wholeSub)
{
    return !n.empty() && n.back().sub == wholeSub && (n.back().state == RASCS_Connected || n.back().error);
}

}  // namespace

class Dial : public RasTest {};

TEST_F(Dial, ConnectsWithEveryStateInOrderAndHangsUpAfterItsLag)
{
    // The default is no answer, so the dial connects just through the rule for its number. The
    // long hang-up lag leaves time to look at the handle after the hang-up.
    writeNetwork("[defaults]\nresult=noanswer\nhangup=10000\n[number 010190192]\nresult=connect\n");
    addEntry("Anbieter", "010190192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(Log().waitFor([](auto& n) { return Ended(n, 1); }));
    // The list ends with 8192, which is RASCS_Connected.
    EXPECT_THAT(Log().all(), ElementsAreArray(Of(1, {0, 1, 2, 3, 4, 5, 14, 18, 8192})));

    Status s = status(h);
    EXPECT_EQ(s.result, 0u);
    EXPECT_EQ(s.state, RASCS_Connected);
    EXPECT_EQ(s.number, "010190192");
    auto list = connections();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].hrasconn, h);
    EXPECT_STREQ(list[0].szEntryName, "Anbieter");
    EXPECT_STREQ(list[0].szDeviceName, "Standardmodem");
    EXPECT_EQ(testsupport::ReadFile(rasapi::DialedLogFile()), "Anbieter;010190192;Standardmodem;\n");

    EXPECT_EQ(ras.RasHangUpA(h), 0u);
    s = status(h);
    EXPECT_EQ(s.result, 0u) << "the handle stays valid for the hang-up lag";
    EXPECT_EQ(s.state, RASCS_Disconnected);
    // The connection leaves the list at once, although its handle can still be asked for its
    // status.
    EXPECT_TRUE(connections().empty());
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
    EXPECT_EQ(ras.RasHangUpA(h), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Dial, WindowsNinetyEightGetsTypeZeroNoticesWithItsOwnSteps)
{
    useWindows("98");
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    RASDIALPARAMS p = dialParams("Anbieter");
    HRASCONN h = 0;
    // The 0 is the notifier type. Such a notifier is told the state and the error but no
    // sub-entry, so the expected notices carry sub 0.
    ASSERT_EQ(ras.RasDialA(nullptr, nullptr, &p, 0, reinterpret_cast<void*>(&Notifier0), &h), 0u);
    ASSERT_TRUE(Log().waitFor([](auto& n) { return !n.empty() && n.back().state == RASCS_Connected; }));
    // Differs from the sequence in the test above: 19 comes before 14, and 18 is missing.
    EXPECT_THAT(Log().all(), ElementsAreArray(Of(0, {0, 1, 2, 3, 4, 5, 19, 14, 8192})));
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
}

// One way for a dial to fail: rule goes into the section of the number and may hold several lines,
// and state is the step at which the error must arrive.
struct FailureCase {
    const char* name;
    const char* rule;
    const char* user;
    const char* password;
    DWORD state;
    DWORD error;
};

// Found by GoogleTest through the type, so a failing case is printed by its name instead of its
// bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class DialFailure : public RasTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DialFailure, EndsWithTheErrorOfItsStep)
{
    const FailureCase& c = GetParam();
    // For DeviceError the section reads result=651, state=1 and users=anna:geheim. The users line
    // is the same in each case, so a wrong password fails even where the result is connect.
    writeNetwork(std::string("[number 0192]\n") + c.rule + "\nusers=anna:geheim\n");
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter", c.user, c.password);
    ASSERT_TRUE(Log().waitFor([](auto& n) { return Ended(n, 1); }));
    std::vector<Notice> n = Log().all();
    EXPECT_EQ(n.back(), (Notice{1, c.state, c.error}));
    // The steps up to a failure count from 0 without gaps, so an error at state 5 comes with six
    // notices.
    EXPECT_EQ(n.size(), c.state + 1) << "one notice per step up to the failing one";
    Status s = status(h);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.error, c.error);
    // A failed dial holds its port until hung up, as on Windows.
    RASDIALPARAMS p = dialParams("Anbieter", "anna", "geheim");
    HRASCONN second = 0;
    // The second dial uses the right password, so the login cannot be what refuses it: the port is
    // still taken.
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 2, reinterpret_cast<void*>(&Notifier2), &second),
              static_cast<DWORD>(ERROR_PORT_NOT_AVAILABLE));
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
}

// Four cases differ in the network's rule. LoginRefused has a rule that connects and fails through
// its password at step 5.
INSTANTIATE_TEST_SUITE_P(Cases, DialFailure,
                         ::testing::Values(FailureCase{"Busy", "result=busy", "anna", "geheim", 2, ERROR_LINE_BUSY},
                                           FailureCase{"NoAnswer", "result=noanswer", "anna", "geheim", 2,
                                                       ERROR_NO_ANSWER},
                                           FailureCase{"NoDialTone", "result=nodialtone", "anna", "geheim", 2,
                                                       ERROR_NO_DIALTONE},
                                           FailureCase{"LoginRefused", "result=connect", "anna", "falsch", 5,
                                                       ERROR_AUTHENTICATION_FAILURE},
                                           FailureCase{"DeviceError", "result=651\nstate=1", "anna", "geheim", 1,
                                                       ERROR_FROM_DEVICE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dial, PrefixRuleDecidesWhetherTheNumberConnects)
{
    // The rule's number is a prefix: 01033019231770 begins with 01033 and connects, while
    // 019231770 falls back to the default.
    writeNetwork("[defaults]\nresult=noanswer\n[number 01033]\nresult=connect\n");
    addEntry("Mit", "01033019231770", "modem", "Standardmodem");
    addEntry("Ohne", "019231770", "modem", "Standardmodem");
    RASDIALPARAMS p = dialParams("Mit");
    HRASCONN h = 0;
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 0, nullptr, &h), 0u) << "without a notifier the call waits";
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
    // Both entries use the same modem. Dialed before the first handle is gone, the second could
    // fail for the port instead of the missing answer.
    ASSERT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
    p = dialParams("Ohne");
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 0, nullptr, &h), static_cast<DWORD>(ERROR_NO_ANSWER));
    // The failed dial left a handle too, and it has to be hung up like a connected one.
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
}

TEST_F(Dial, BundleReportsEachChannelAndSurvivesOneFailing)
{
    // Just the second channel is busy; the first connects as usual.
    writeNetwork("[number 0192]\nchannel2=busy\n");
    addEntry("Bündel", "0192", "isdn", "ISDN-Adapter", true);
    HRASCONN h = dial("Bündel");
    // Sub 0 stands for the bundle as a whole, so the wait does not end at the error of channel 2.
    ASSERT_TRUE(Log().waitFor([](auto& n) { return Ended(n, 0); }));
    std::vector<Notice> first, second, whole;
    // The notices of the two channels may be mixed in the log, so each sub-entry's order is
    // checked by itself.
    for (const Notice& n : Log().all())
        (n.sub == 1 ? first : n.sub == 2 ? second : whole).push_back(n);
    EXPECT_THAT(first, ElementsAreArray(Of(1, {0, 1, 2, 3, 5, 14, 22})));
    EXPECT_THAT(second, ElementsAreArray(std::vector<Notice>{{2, 0, 0}, {2, 1, 0}, {2, 2, ERROR_LINE_BUSY}}));
    EXPECT_THAT(whole, ElementsAreArray(std::vector<Notice>{{0, RASCS_Connected, 0}}));

    HRASCONN link1 = 0, link2 = 0;
    // Channels count from 1, and a bundle of two refuses the index 3.
    ASSERT_EQ(ras.RasGetSubEntryHandleA(h, 1, &link1), 0u);
    ASSERT_EQ(ras.RasGetSubEntryHandleA(h, 2, &link2), 0u);
    EXPECT_EQ(ras.RasGetSubEntryHandleA(h, 3, &link2), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(status(link1).state, RASCS_Connected);
    EXPECT_EQ(status(link2).error, static_cast<DWORD>(ERROR_LINE_BUSY));
    RAS_STATS stats{};
    stats.dwSize = sizeof stats;
    ASSERT_EQ(ras.RasGetConnectionStatistics(h, &stats), 0u);
    EXPECT_EQ(stats.dwBps, 64000u) << "one channel carries the connection";
    EXPECT_EQ(ras.RasHangUpA(h), 0u);

    // Waiting without a notifier, the bundle's answer is the whole connection's.
    RASDIALPARAMS p = dialParams("Bündel");
    // One channel is busy again, yet the result is 0 because the other one connects.
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 0, nullptr, &h), 0u);
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
}

TEST_F(Dial, BundleOnBothChannelsTakesTheAdapter)
{
    addEntry("Bündel", "0192", "isdn", "ISDN-Adapter", true);
    addEntry("Einzeln", "0193", "isdn", "ISDN-Adapter");
    HRASCONN h = dial("Bündel");
    ASSERT_TRUE(Log().waitFor([](auto& n) { return Ended(n, 0); }));
    RAS_STATS stats{};
    stats.dwSize = sizeof stats;
    ASSERT_EQ(ras.RasGetConnectionStatistics(h, &stats), 0u);
    // Two channels of 64000 each.
    EXPECT_EQ(stats.dwBps, 128000u);
    RASDIALPARAMS p = dialParams("Einzeln");
    HRASCONN other = 0;
    // The bundle holds both channels, so an entry with another number finds no port on the same
    // adapter.
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 0, nullptr, &other), static_cast<DWORD>(ERROR_PORT_NOT_AVAILABLE));
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
}

TEST_F(Dial, NoNoticeReachesTheNotifierAfterHangUpReturned)
{
    // Slow steps: the dial is still running when it is hung up.
    writeNetwork("[defaults]\ndelay=500\nhangup=10000\n");
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    // Two notices show that the dial is under way before it is hung up.
    ASSERT_TRUE(Log().waitFor([](auto& n) { return n.size() >= 2; }));
    ASSERT_EQ(ras.RasHangUpA(h), 0u);
    // Counted after the hang-up has returned: notices that came up to then are allowed, later ones
    // are not.
    const size_t seen = Log().size();
    Status s = status(h);
    EXPECT_EQ(s.result, 0u);
    EXPECT_EQ(s.state, RASCS_Disconnected);
    // At two program seconds per 40 ms, 60 ms are 3000 program milliseconds, or six steps of 500.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // several steps' worth
    EXPECT_EQ(Log().size(), seen);
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
}

// A held dial waits at its step for the test's release and then connects;
// hung up while it waits, it ends there.
TEST_F(Dial, HeldDialGoesOnOnlyOnceReleased)
{
    writeNetwork("[number 0192]\nresult=hold\n");
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(Log().waitFor([](auto& n) { return !n.empty() && n.back().state == RASCS_ConnectDevice; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // several steps' worth
    // The steps 0, 1 and 2 were reported, and nothing follows while the dial is held.
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(status(h).state, RASCS_ConnectDevice);

    testsupport::WriteFile(rasapi::ReleaseFile(), "");
    ASSERT_TRUE(Log().waitFor([](auto& n) { return Ended(n, 1); }));
    EXPECT_THAT(Log().all(), ElementsAreArray(Of(1, {0, 1, 2, 3, 4, 5, 14, 18, 8192})));
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));

    // The release stays in force as long as the file exists. Left there, it would let the second
    // dial run through.
    std::filesystem::remove(rasapi::ReleaseFile());
    // The log keeps the notices of the first dial, so the second one is counted from here.
    const size_t first = Log().size();
    h = dial("Anbieter");
    ASSERT_TRUE(Log().waitFor([&](auto& n) { return n.size() == first + 3; }));
    ASSERT_EQ(ras.RasHangUpA(h), 0u);
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
    // The hang-up ended the held dial without a further notice.
    EXPECT_EQ(Log().size(), first + 3);
}

TEST_F(Dial, NotifierMayHangUpFromItsOwnThread)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = 0;
    // Set before the dial, so that no notice can be missed. The hang-up runs inside the notifier's
    // own call: if it waited for that call to return, it would wait for itself.
    Log().onNotice = [&](const Notice& n) {
        if (n.state == RASCS_ConnectDevice) {
            EXPECT_EQ(ras.RasHangUpA(h), 0u);
        }
    };
    RASDIALPARAMS p = dialParams("Anbieter");
    ASSERT_EQ(ras.RasDialA(nullptr, nullptr, &p, 2, reinterpret_cast<void*>(&Notifier2), &h), 0u);
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
    // The step in which the notifier hung up stays the last one reported.
    EXPECT_EQ(Log().all().back().state, RASCS_ConnectDevice);
}

TEST_F(Dial, PlaceholderPasswordDialsWithTheSavedOne)
{
    writeNetwork("[number 0192]\nusers=anna:geheim\n");
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    saveLogin("Anbieter", "anna", "geheim");

    RASDIALPARAMS p = dialParams("Anbieter");
    BOOL saved = 0;
    ASSERT_EQ(ras.RasGetEntryDialParamsA(nullptr, &p, &saved), 0u);
    EXPECT_TRUE(saved);
    EXPECT_STREQ(p.szUserName, "anna");
    // Reading returns a fixed row of asterisks in place of the password.
    EXPECT_STREQ(p.szPassword, "****************");
    // Storing what was read back keeps the secret.
    ASSERT_EQ(ras.RasSetEntryDialParamsA(nullptr, &p, 0), 0u);
    // Neither file may hold the password as plain text.
    for (const char* file : {"credentials", "rasphone.pbk"})
        EXPECT_EQ(testsupport::ReadFile(rasapi::RasFolder() / file).find("geheim"), std::string::npos) << file;
    // Equality, not a mere test for two bits: the file must give no rights to the group or to
    // others.
    EXPECT_EQ(std::filesystem::status(rasapi::CredentialsFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    HRASCONN h = 0;
    // p still carries the asterisks. The network accepts just anna with geheim, so a connection
    // shows that the saved password was put in.
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 0, nullptr, &h), 0u);
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
    ASSERT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));

    // Removing the password leaves the placeholder standing for nothing.
    ASSERT_EQ(ras.RasSetEntryDialParamsA(nullptr, &p, 1), 0u);
    // Built anew, so that the empty password below comes from the read and is not left over in p.
    p = dialParams("Anbieter");
    ASSERT_EQ(ras.RasGetEntryDialParamsA(nullptr, &p, &saved), 0u);
    EXPECT_FALSE(saved);
    EXPECT_STREQ(p.szPassword, "");
    p = dialParams("Anbieter", "anna", "****************");
    // With nothing saved the asterisks stand for no password, and the login fails.
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 0, nullptr, &h), static_cast<DWORD>(ERROR_AUTHENTICATION_FAILURE));
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
}

TEST_F(Dial, NetworkDropsTheLineAndOneChannel)
{
    // The modem's line drops after 10000 program milliseconds with error 629, and the bundle loses
    // just its second channel after 1000. The hang-up lag of 5000 keeps a dropped handle readable
    // for the status checks.
    writeNetwork("[defaults]\nhangup=5000\n[number 0192]\ndrop=10000\ndroperror=629\n[number 0193]\ndrop2=1000\n");
    addEntry("Modem", "0192", "modem", "Standardmodem");
    addEntry("Bündel", "0193", "isdn", "ISDN-Adapter", true);
    HRASCONN modem = dial("Modem");
    HRASCONN bundle = dial("Bündel");
    ASSERT_TRUE(waitForState(modem, RASCS_Connected));
    ASSERT_TRUE(waitForState(bundle, RASCS_Connected));
    HRASCONN link2 = 0;
    ASSERT_EQ(ras.RasGetSubEntryHandleA(bundle, 2, &link2), 0u);
    ASSERT_TRUE(waitForState(link2, RASCS_Disconnected));
    // No droperror is set for this number, so the channel reports the plain disconnection.
    EXPECT_EQ(status(link2).error, static_cast<DWORD>(ERROR_DISCONNECTION));
    EXPECT_EQ(status(bundle).state, RASCS_Connected) << "the first channel carries on";

    ASSERT_TRUE(waitForState(modem, RASCS_Disconnected));
    // The 629 given as droperror above.
    EXPECT_EQ(status(modem).error, static_cast<DWORD>(ERROR_REMOTE_DISCONNECTION));
    EXPECT_TRUE(waitForResult(modem, ERROR_INVALID_HANDLE)) << "a dropped line goes away by itself";
    EXPECT_EQ(ras.RasHangUpA(bundle), 0u);
}

// A modem taken out of the machine (its line gone from the devices file)
// ends the dial under way on it and the line up on it, each as a hardware
// failure; the other modem carries on, and a port that merely refuses from
// now on keeps its line.
TEST_F(Dial, DeviceTakenAwayEndsTheDialAndTheLineOnIt)
{
    writeNetwork("[defaults]\nhangup=5000\n[number 0192]\nresult=hold\n[number 0193]\nresult=connect\n");
    // A line is device type, name and port. The two entries use different modems, so one can be
    // taken away while the other stays up.
    testsupport::WriteFile(rasapi::DevicesFile(), "modem;Standardmodem;COM1\nmodem;Zweitmodem;COM2\n");
    addEntry("Gehalten", "0192", "modem", "Standardmodem");
    addEntry("Verbunden", "0193", "modem", "Zweitmodem");
    HRASCONN up = dial("Verbunden");
    ASSERT_TRUE(waitForState(up, RASCS_Connected));
    HRASCONN held = dial("Gehalten");
    ASSERT_TRUE(waitForState(held, RASCS_ConnectDevice));

    // One write does two things: it removes the modem of the held dial and marks the other one as
    // refusing, while that one has a line up.
    testsupport::WriteFile(rasapi::DevicesFile(), "modem;Zweitmodem;COM2;refuse\n");
    ASSERT_TRUE(Log().waitFor([](auto& n) { return !n.empty() && n.back().error != 0; }));
    EXPECT_EQ(Log().all().back(), (Notice{1, RASCS_ConnectDevice, ERROR_HARDWARE_FAILURE}));
    // The failed dial keeps its handle and its error until it is hung up at the end of the test.
    EXPECT_EQ(status(held).error, static_cast<DWORD>(ERROR_HARDWARE_FAILURE));
    EXPECT_EQ(status(up).state, RASCS_Connected);

    // The file holds a comment and no device, so the second modem is gone as well.
    testsupport::WriteFile(rasapi::DevicesFile(), "# no modem left\n");
    ASSERT_TRUE(waitForState(up, RASCS_Disconnected));
    EXPECT_EQ(status(up).error, static_cast<DWORD>(ERROR_HARDWARE_FAILURE));
    EXPECT_TRUE(waitForResult(up, ERROR_INVALID_HANDLE)) << "a dropped line goes away by itself";
    // The held dial had failed and needs its hang-up, unlike the dropped line, which ended by
    // itself.
    EXPECT_EQ(ras.RasHangUpA(held), 0u);
}

TEST_F(Dial, StatisticsGrowWhileConnected)
{
    // The two directions get different rates; the checks below ask just that both counters grow.
    writeNetwork("[number 0192]\nrate=8000\nsendrate=2000\n");
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(waitForState(h, RASCS_Connected));
    RAS_STATS a{}, b{};
    // Each call needs the size in the structure it fills, so both are set.
    a.dwSize = b.dwSize = sizeof a;
    ASSERT_EQ(ras.RasGetConnectionStatistics(h, &a), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // two program seconds
    ASSERT_EQ(ras.RasGetConnectionStatistics(h, &b), 0u);
    EXPECT_GT(b.dwBytesRcved, a.dwBytesRcved);
    EXPECT_GT(b.dwBytesXmited, a.dwBytesXmited);
    // About 2000 program milliseconds lie between the two readings; asking for 1500 leaves room
    // for timing.
    EXPECT_GE(b.dwConnectDuration, a.dwConnectDuration + 1500);
    EXPECT_EQ(b.dwBps, 56000u);
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
}
