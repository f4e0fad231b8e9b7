#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/MessageTarget.h"
#include "platform/Messages.h"
#include "rasapi/Machine.h"
#include "tests/brindl/BrindlTestSupport.h"

using namespace brindltest;
using ::testing::ElementsAreArray;

namespace {

constexpr UINT kLine0 = 1044;
constexpr UINT kLine1 = 1045;

struct Progress {
    UINT msg;
    DWORD word;
    std::string text;
    bool operator==(const Progress&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Progress& p)
{
    return out << "{" << p.msg << ", " << (p.word >> 16) << ":" << (p.word & 0xFFFF) << ", " << p.text << "}";
}

// The window that receives the progress, on the test's thread: Dial's pump
// delivers to it.
class StatusWindow : public platform::MessageTarget {
public:
    platform::LRESULT WindowProc(UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override
    {
        received.push_back({msg, static_cast<DWORD>(wParam), reinterpret_cast<const char*>(lParam)});
        if (onProgress)
            onProgress(received.back());
        return 0;
    }

    std::vector<Progress> of(UINT msg) const
    {
        std::vector<Progress> out;
        for (const Progress& p : received) {
            if (p.msg == msg)
                out.push_back(p);
        }
        return out;
    }

    std::vector<Progress> received;
    std::function<void(const Progress&)> onProgress;
};

Progress P(UINT msg, DWORD state, const char* text, DWORD error = 0) { return {msg, error << 16 | state, text}; }

// What a dial leaves queued must not reach the next test.
void DrainQueue()
{
    platform::MSG msg;
    while (platform::PeekMessage(&msg, platform::HWND{}, 0, 0, platform::PM_REMOVE)) {
    }
}

class Dial : public BrindlTest {
protected:
    void SetUp() override
    {
        BrindlTest::SetUp();
        ras.SetDialStatusCallback(window.GetSafeHwnd(), 0, kLine0);
        ras.SetDialStatusCallback(window.GetSafeHwnd(), 1, kLine1);
    }
    void TearDown() override
    {
        DrainQueue();
        BrindlTest::TearDown();
    }

    int dial(const char* entry, const char* prefix = "", const char* user = "nutzer", const char* password = "geheim")
    {
        return ras.Dial(platform::HWND{}, entry, prefix, user, password, "", 0);
    }

    StatusWindow window;
};

}  // namespace

TEST_F(Dial, OneChannelReportsEveryStateInOrderAndConnects)
{
    addEntry("Anbieter", "1920", "30");
    ASSERT_EQ(dial("Anbieter", "010"), 0);
    EXPECT_THAT(window.of(kLine0),
                ElementsAreArray({P(kLine0, 0, "Opening Dialup Device"), P(kLine0, 1, "Dialup Device Opened"),
                                  P(kLine0, 2, "Dialing"), P(kLine0, 3, "Dial Complete"), P(kLine0, 4, "....."),
                                  P(kLine0, 5, "Authorizing"), P(kLine0, 14, "Authorized"), P(kLine0, 18, "....."),
                                  P(kLine0, 8192, "Connection Complete")}));
    EXPECT_TRUE(window.of(kLine1).empty());
    EXPECT_EQ(ras.GetDialState(0), static_cast<DWORD>(RASCS_Connected));
    EXPECT_TRUE(ras.GetDialSuccess(0));
    EXPECT_EQ(ras.GetMaxChannels(), 1);
    EXPECT_EQ(ras.IsConnected(ras.GetRasConnHandle()), 1);
    EXPECT_EQ(ras.IsConnected(-1), 1);
    EXPECT_EQ(dialedLog(), "Anbieter;0100301920;Standardmodem;nutzer\n") << "the prefix, the area code with its 0, the number";

    EXPECT_EQ(ras.HangUp(), 0);
    EXPECT_EQ(ras.GetRasConnHandle(), 0u);
    EXPECT_EQ(ras.IsConnected(-1), 0);
}

TEST_F(Dial, TwoChannelsReportOnTheirOwnMessages)
{
    addEntry("Bündel", "0192", "", "isdn", "ISDN-Adapter", true);
    ras.SetChannelBundling(true);
    ASSERT_EQ(dial("Bündel"), 0);
    EXPECT_EQ(ras.GetMaxChannels(), 2);
    const std::vector<Progress> expected0 = {P(kLine0, 0, "Opening Dialup Device"), P(kLine0, 1, "Dialup Device Opened"),
                                             P(kLine0, 2, "Dialing"),    P(kLine0, 3, "Dial Complete"),
                                             P(kLine0, 5, "Authorizing"), P(kLine0, 14, "Authorized"),
                                             P(kLine0, 22, ".....")};
    EXPECT_THAT(window.of(kLine0), ElementsAreArray(expected0));
    ASSERT_EQ(window.of(kLine1).size(), expected0.size());
    EXPECT_EQ(window.of(kLine1).back(), P(kLine1, 22, "....."));
    EXPECT_TRUE(ras.GetDialSuccess(0));
    EXPECT_TRUE(ras.GetDialSuccess(1));
    EXPECT_EQ(ras.IsConnected(0), 1);
    EXPECT_EQ(ras.IsConnected(1), 1);
}

TEST_F(Dial, BundlingWaitsForTheSecondChannelThatFails)
{
    writeNetwork("[number 0192]\nchannel2=busy\nchannel2.state=2\n");
    addEntry("Bündel", "0192", "", "isdn", "ISDN-Adapter", true);
    ras.SetChannelBundling(true);
    ASSERT_EQ(dial("Bündel"), 0) << "the first channel carries the connection";
    EXPECT_TRUE(ras.GetDialSuccess(0));
    EXPECT_FALSE(ras.GetDialSuccess(1));
    EXPECT_EQ(ras.GetDialState(1), static_cast<DWORD>(ERROR_LINE_BUSY) << 16 | RASCS_ConnectDevice);
    char text[500] = {};
    ASSERT_EQ(ras.GetRASDialErrorString(1, text), 0);
    EXPECT_STREQ(text, "676 Die Telefonleitung ist besetzt. ");
    EXPECT_EQ(ras.IsConnected(0), 1);
    EXPECT_EQ(ras.IsConnected(1), 0);
}

struct FailedDial {
    const char* name;
    const char* rule;
    DWORD state;
    DWORD error;
};

class DialFailure : public Dial, public ::testing::WithParamInterface<FailedDial> {};

TEST_P(DialFailure, EndsWithoutConnectionAndKeepsTheChannelError)
{
    writeNetwork(std::string("[number 0192]\n") + GetParam().rule + "\nusers=nutzer:geheim\n");
    addEntry("Anbieter", "0192");
    EXPECT_EQ(dial("Anbieter"), 93) << "the hang-up leaves no RAS error behind";
    ASSERT_FALSE(window.of(kLine0).empty());
    EXPECT_EQ(window.of(kLine0).back().word, GetParam().error << 16 | GetParam().state);
    EXPECT_EQ(ras.GetDialState(0), GetParam().error << 16 | GetParam().state);
    EXPECT_FALSE(ras.GetDialSuccess(0));
    EXPECT_EQ(ras.GetRasConnHandle(), 0u);
    char text[500] = {};
    ras.GetRASDialErrorString(0, text);
    EXPECT_EQ(std::string(text).substr(0, 4), std::to_string(GetParam().error) + " ");
}

INSTANTIATE_TEST_SUITE_P(Outcomes, DialFailure,
                         ::testing::Values(FailedDial{"Busy", "result=busy", RASCS_ConnectDevice, ERROR_LINE_BUSY},
                                           FailedDial{"NoAnswer", "result=noanswer", RASCS_ConnectDevice,
                                                      ERROR_NO_ANSWER},
                                           FailedDial{"LoginRefused", "users=jemand:anders", RASCS_Authenticate,
                                                      ERROR_AUTHENTICATION_FAILURE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dial, RasRefusingToStartIsAFailureWithRasError)
{
    writeNetwork("[number 0192]\nresult=busy\n");
    addEntry("Anbieter", "0192");
    EXPECT_EQ(dial("Anbieter"), 93);
    window.received.clear();

    writeDevices("modem;Standardmodem;COM1;refuse\n");
    EXPECT_EQ(dial("Anbieter"), 94);
    EXPECT_EQ(ras.GetLastRASError(), static_cast<DWORD>(ERROR_PORT_NOT_AVAILABLE));
    EXPECT_TRUE(window.received.empty());
    // The error the user is shown is this dial's, not the busy line's before.
    char text[500] = {};
    ras.GetRASDialErrorString(0, text);
    EXPECT_EQ(std::string(text).substr(0, 4), "633 ") << text;
}

TEST_F(Dial, CancelFromAProgressMessageStopsThePump)
{
    writeNetwork("[defaults]\ndelay=2000\n");
    addEntry("Anbieter", "0192");
    window.onProgress = [&](const Progress& p) {
        if ((p.word & 0xFFFF) == RASCS_ConnectDevice)
            ras.CancelDial();
    };
    EXPECT_EQ(dial("Anbieter"), 93);
    // A notice already on its way may still come in; the dial went no further.
    ASSERT_FALSE(window.received.empty());
    EXPECT_LE(window.received.back().word & 0xFFFF, static_cast<DWORD>(RASCS_DeviceConnected));
    EXPECT_FALSE(ras.GetDialSuccess(0));
    EXPECT_EQ(ras.GetRasConnHandle(), 0u) << "a cancelled dial is hung up";
}

TEST_F(Dial, QuitMessageEndsTheWaitAndStaysQueued)
{
    writeNetwork("[defaults]\ndelay=2000\n");
    addEntry("Anbieter", "0192");
    window.onProgress = [&](const Progress& p) {
        if ((p.word & 0xFFFF) == RASCS_PortOpened)
            platform::PostQuitMessage(3);
    };
    EXPECT_EQ(dial("Anbieter"), 93);
    platform::MSG msg;
    ASSERT_TRUE(platform::PeekMessage(&msg, platform::HWND{}, 0, 0, platform::PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(platform::WM_QUIT));
}

TEST_F(Dial, CloseMessageEndsTheWaitAndStaysQueued)
{
    writeNetwork("[defaults]\ndelay=2000\n");
    addEntry("Anbieter", "0192");
    window.onProgress = [&](const Progress& p) {
        if ((p.word & 0xFFFF) == RASCS_PortOpened)
            window.PostMessage(platform::WM_CLOSE);
    };
    EXPECT_EQ(dial("Anbieter"), 93);
    platform::MSG msg;
    ASSERT_TRUE(platform::PeekMessage(&msg, platform::HWND{}, 0, 0, platform::PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(platform::WM_CLOSE));
}

struct PremiumCase {
    const char* prefix;
    const char* area;
    const char* number;
};

class PremiumNumber : public Dial, public ::testing::WithParamInterface<PremiumCase> {};

TEST_P(PremiumNumber, IsRefusedBeforeAnyRasCall)
{
    addEntry("Anbieter", GetParam().number, GetParam().area);
    EXPECT_EQ(dial("Anbieter", GetParam().prefix), 120);
    EXPECT_TRUE(window.received.empty());
    EXPECT_EQ(dialedLog(), "");
    EXPECT_EQ(ras.GetRasConnHandle(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, PremiumNumber,
                         ::testing::Values(PremiumCase{"", "", "0190123456"}, PremiumCase{"", "", "0900123456"},
                                           PremiumCase{"", "", "0137123456"}, PremiumCase{"", "", "0088123456"},
                                           PremiumCase{"", "", "012345678"}, PremiumCase{"", "", "0700123456"},
                                           PremiumCase{"", "190", "123456"},
                                           PremiumCase{"", "", "0190-123 456"},
                                           PremiumCase{"", "", "010190190123456"},
                                           PremiumCase{"", "", "01933000900123456"},
                                           PremiumCase{"01019", "", "0190 123456"},
                                           PremiumCase{"0", "", "0190123456"},
                                           PremiumCase{"0190", "", "123456"},
                                           PremiumCase{"00900W", "", "123456"},
                                           PremiumCase{"0123456789", "", "301234"},
                                           PremiumCase{"1;2", "", "0301234"},
                                           PremiumCase{"0WATD", "", "0301234"}));

// A switchboard's "0", also with the modem's wait for the dial tone, in
// front of a local number that begins like a premium prefix.
TEST_F(Dial, PrefixIsCheckedOnItsOwnAndMayHoldDialModifiers)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0;9001234"},         {"0W", "0W;9001234"}, {"*70,0w", "*70,0w;1234567"},
        {"0P!", "0P!;3012345"}, {"0W,,,,,,,,", "0W,,,,,,,,;3012345"},
    };
    for (const auto& [prefix, dialed] : cases) {
        std::error_code ec;
        std::filesystem::remove(rasapi::DialedLogFile(), ec);
        const std::string local = std::string(dialed).substr(std::string(dialed).find(';') + 1);
        addEntry("Anbieter", local.c_str());
        EXPECT_EQ(dial("Anbieter", prefix), 0) << prefix;
        EXPECT_EQ(dialedLog(), "Anbieter;" + std::string(prefix) + local + ";Standardmodem;nutzer\n") << prefix;
        ras.HangUp();
        ras.DeleteEntry("Anbieter");
    }
}

TEST_F(Dial, PremiumDigitsInsideAnOrdinaryNumberAreDialed)
{
    addEntry("Anbieter", "12301901", "30");
    EXPECT_EQ(dial("Anbieter", "0"), 0);
    EXPECT_EQ(dialedLog(), "Anbieter;003012301901;Standardmodem;nutzer\n");
}

// The same dial under every Windows class: the structure sizes the library
// writes must be the ones the class accepts, and NT 4 and later get the
// extended notifier.
class EveryWindowsClass : public Dial, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryWindowsClass, DialsAndHangsUp)
{
    useWindows(GetParam());
    addEntry("Anbieter", "0192", "30");
    ASSERT_EQ(dial("Anbieter"), 0) << ras.GetLastRASError();
    EXPECT_EQ(window.of(kLine0).back(), P(kLine0, 8192, "Connection Complete"));
    EXPECT_EQ(ras.IsConnected(-1), 1);
    ASSERT_EQ(ras.EnumConnections(), 0);
    EXPECT_EQ(ras.GetConnectionCount(), 1u);
    CONNECTION_DATA data{};
    EXPECT_EQ(ras.GetConnectionData(&data, 0), 0);
    EXPECT_STREQ(data.szEntryName, "Anbieter");
    EXPECT_EQ(data.hRasConn, ras.GetRasConnHandle());
    ASSERT_EQ(ras.EnumEntries(), 0);
    char name[300] = {};
    EXPECT_EQ(ras.GetEntryName(name, 0), 0);
    EXPECT_STREQ(name, "Anbieter");
    EXPECT_EQ(ras.HangUp(), 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, EveryWindowsClass, ::testing::Values("95", "98", "me", "nt4", "2000", "xp"),
                         [](const auto& info) { return std::string("Windows") + info.param; });

// A modem unplugged while it dials: the dial ends with the hardware error
// of its step, which the user is shown, and leaves no line behind.
TEST_F(Dial, ADeviceThatGoesWhileDialingEndsTheDialWithItsHardwareError)
{
    writeNetwork("[number 0192]\nresult=hold\n");
    addEntry("Anbieter", "0192");
    window.onProgress = [&](const Progress& p) {
        if (p.word == RASCS_ConnectDevice)
            writeDevices("isdn;ISDN-Adapter;ISDN1-1\nisdn;ISDN-Adapter;ISDN1-2\n");
    };
    EXPECT_EQ(dial("Anbieter"), 93);
    EXPECT_EQ(ras.GetDialState(0), static_cast<DWORD>(ERROR_HARDWARE_FAILURE) << 16 | RASCS_ConnectDevice);
    EXPECT_FALSE(ras.GetDialSuccess(0));
    char text[500] = {};
    ras.GetRASDialErrorString(0, text);
    EXPECT_EQ(std::string(text).substr(0, 4), "630 ") << text;
    EXPECT_EQ(ras.GetRasConnHandle(), 0u);
    ASSERT_EQ(ras.EnumConnections(), 0);
    EXPECT_EQ(ras.GetConnectionCount(), 0u);
}

// One B channel of the ISDN card goes while the bundle dials: the bundle
// connects on the other, and the gone one carries its own error.
TEST_F(Dial, ABundleWhoseSecondChannelGoesWhileDialingConnectsOnTheFirst)
{
    writeNetwork("[number 0192]\nchannel2=hold\n");
    addEntry("Bündel", "0192", "", "isdn", "ISDN-Adapter", true);
    ras.SetChannelBundling(true);
    window.onProgress = [&](const Progress& p) {
        if (p.msg == kLine1 && p.word == RASCS_ConnectDevice)
            writeDevices("modem;Standardmodem;COM1\nisdn;ISDN-Adapter;ISDN1-1\n");
    };
    ASSERT_EQ(dial("Bündel"), 0);
    EXPECT_TRUE(ras.GetDialSuccess(0));
    EXPECT_FALSE(ras.GetDialSuccess(1));
    EXPECT_EQ(ras.GetDialState(1), static_cast<DWORD>(ERROR_HARDWARE_FAILURE) << 16 | RASCS_ConnectDevice);
    char text[500] = {};
    ras.GetRASDialErrorString(1, text);
    EXPECT_EQ(std::string(text).substr(0, 4), "630 ") << text;
    EXPECT_EQ(ras.IsConnected(-1), 1);
    EXPECT_EQ(ras.IsConnected(0), 1);
    EXPECT_EQ(ras.IsConnected(1), 0);
    EXPECT_EQ(ras.HangUp(), 0);
}

// One B channel goes while the bundle is up: the other carries on.
TEST_F(Dial, ABundleWhoseSecondChannelGoesWhileConnectedKeepsTheFirst)
{
    addEntry("Bündel", "0192", "", "isdn", "ISDN-Adapter", true);
    ras.SetChannelBundling(true);
    ASSERT_EQ(dial("Bündel"), 0);
    ASSERT_EQ(ras.IsConnected(1), 1);
    writeDevices("modem;Standardmodem;COM1\nisdn;ISDN-Adapter;ISDN1-1\n");
    for (int i = 0; i < 200 && ras.IsConnected(1) == 1; ++i)
        platform::clock::Sleep(100);
    EXPECT_EQ(ras.IsConnected(1), 0);
    EXPECT_EQ(ras.IsConnected(0), 1);
    EXPECT_EQ(ras.IsConnected(-1), 1);
    EXPECT_EQ(ras.HangUp(), 0);
    ASSERT_EQ(ras.EnumConnections(), 0);
    EXPECT_EQ(ras.GetConnectionCount(), 0u);
}
