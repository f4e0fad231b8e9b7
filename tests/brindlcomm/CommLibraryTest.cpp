// The communication library against a real second process: the fake modem
// on a pseudo-terminal. The modem list and the simulated telephony lines
// come from the machine folder.
#include <thread>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brindlcomm/ModemInfo.h"
#include "brindlcomm/SerialMFC.h"
#include "brindlcomm/TapiComm.h"
#include "platform/Clock.h"
#include "platform/MessageTarget.h"
#include "tests/support/FakeModem.h"
#include "tests/support/TestRoot.h"

namespace {

class Recorder : public platform::MessageTarget {
public:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM) override
    {
        messages.push_back({msg, wParam});
        if (onMessage)
            onMessage(msg, wParam);
        return 0;
    }
    struct Message {
        platform::UINT msg;
        platform::WPARAM wParam;
    };
    std::vector<Message> messages;
    std::function<void(platform::UINT, platform::WPARAM)> onMessage;
};

// Serves messages until done() or the program time runs out.
bool PumpUntil(const std::function<bool()>& done, uint32_t ms)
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

class CommLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        testsupport::FreshMachine(std::string("comm-") + info->name());
    }
};

TEST_F(CommLibrary, ModemListGivesNamesPortsSpeedsAndKeepsTheUserInitString)
{
    testsupport::WriteFile(testsupport::PlatformRoot() / "comm" / "modems",
                           "# NAME;PORT;BPS;DIALOPTIONS;USERINIT\n"
                           "Standardmodem;COM1;57600;0x100;AT&F\n"
                           "Faxmodem;/dev/ttyS1;33600;0;\n");
    CModemInfo info;
    char text[64];
    info.GetModemNameExt(1, text, sizeof text);
    EXPECT_STREQ(text, "Faxmodem");
    info.GetModemNameExt(2, text, sizeof text);
    EXPECT_STREQ(text, "");
    info.GetModemComPort("Standardmodem", text, sizeof text);
    EXPECT_STREQ(text, "COM1");
    EXPECT_EQ(info.GetModemBps("Faxmodem"), 33600);
    unsigned char properties[32];
    ASSERT_EQ(info.GetModemProperties("Standardmodem", properties, sizeof properties), 0);
    uint32_t options = 0;
    std::memcpy(&options, properties, sizeof options);
    EXPECT_EQ(options & CModemInfo::kDialOptionWaitForDialTone, CModemInfo::kDialOptionWaitForDialTone);
    EXPECT_NE(info.GetModemProperties("Nobody", properties, sizeof properties), 0);

    // A line end in the new string must not break the list.
    EXPECT_EQ(info.SetModemUserInit("Standardmodem", "AT&FX3\nFaxmodem;x;1;0;"), 0);
    info.GetModemUserInit("Standardmodem", text, sizeof text);
    EXPECT_STREQ(text, "AT&FX3Faxmodem;x;1;0;");
    EXPECT_EQ(CModemInfo::ReadModems().size(), 2u);
    // A short buffer gets what fits.
    char small[4];
    info.GetModemUserInit("Standardmodem", small, sizeof small);
    EXPECT_STREQ(small, "AT&");
}

TEST_F(CommLibrary, SerialPortTalksToTheModemAndReportsDataToItsWindow)
{
    testsupport::FakeModem modem;
    ASSERT_TRUE(modem.IsRunning());
    Recorder window;
    CSerialMFC port;
    // Without the device folder in front, the plain name is not a port.
    EXPECT_EQ(port.Open(("\\\\.\\" + modem.Port()).c_str(), window.GetSafeHwnd()), 2);
    ASSERT_EQ(port.Open(modem.Port().c_str(), window.GetSafeHwnd()), 0);
    // A second opener is refused as a COM port refuses it.
    CSerialMFC second;
    EXPECT_NE(second.Open(modem.Port().c_str(), window.GetSafeHwnd()), 0);
    // 14400 has no termios constant of its own.
    ASSERT_EQ(port.Setup(14400), 0);
    ASSERT_EQ(port.SetupHandshaking(CSerial::EHandshakeHardware), 0);
    ASSERT_EQ(port.SetMask(0x1FD), 0);

    std::string received;
    window.onMessage = [&](platform::UINT msg, platform::WPARAM flags) {
        if (msg != CSerialWnd::mg_nDefaultComMsg || !(flags & CSerial::EEventRecv))
            return;
        char buffer[100];
        platform::DWORD read = 0;
        do {
            ASSERT_EQ(port.Read(buffer, sizeof buffer, &read), 0);
            received.append(buffer, read);
        } while (read == sizeof buffer);
    };
    platform::DWORD written = 0;
    ASSERT_EQ(port.Write("ATE0\r\n", &written, 3000), 0);
    EXPECT_EQ(written, 6u);
    EXPECT_TRUE(PumpUntil([&] { return received.find("OK") != std::string::npos; }, 5000)) << received;
    // The modem echoed the command before it switched the echo off.
    EXPECT_EQ(received.rfind("ATE0", 0), 0u) << received;
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(modem.Commands(), std::vector<std::string>{"ATE0"});
}

TEST_F(CommLibrary, TapiLinesListOpenAndReportTheirScriptedCalls)
{
    testsupport::WriteFile(testsupport::PlatformRoot() / "comm" / "tapi",
                           "Virtuelles Modem;progress;200\nFax-Leitung;end;100\nStumm;silence\nDefekt;closed\n");
    TapiComm tapi;
    char list[256];
    platform::DWORD length = 0;
    ASSERT_EQ(tapi.GetDeviceList(list, sizeof list, &length), 0);
    EXPECT_STREQ(list, "Virtuelles Modem@@#@@Fax-Leitung@@#@@Stumm@@#@@Defekt@@#@@");
    EXPECT_EQ(length, std::strlen(list));
    EXPECT_NE(tapi.OpenLine("Defekt"), 0);
    EXPECT_NE(tapi.OpenLine("Unbekannt"), 0);
    EXPECT_NE(tapi.MakeCall("0"), 0);

    Recorder window;
    tapi.RegisterWindowForEvents(window.GetSafeHwnd());
    auto callEvent = [&](const char* line) -> platform::WPARAM {
        window.messages.clear();
        EXPECT_EQ(tapi.OpenLine(line), 0);
        EXPECT_EQ(tapi.MakeCall("0"), 0);
        // Well past the scripted delays: a silent line has said nothing by then.
        PumpUntil([&] { return !window.messages.empty(); }, 800);
        TapiComm::CloseLine();
        if (window.messages.empty())
            return 0;
        EXPECT_EQ(window.messages[0].msg, TapiComm::mg_nDefaultTapiMsg);
        return window.messages[0].wParam;
    };
    EXPECT_EQ(callEvent("Virtuelles Modem"), TapiComm::kCallProgress);
    EXPECT_EQ(callEvent("Fax-Leitung"), TapiComm::kCallEnded);
    EXPECT_EQ(callEvent("Stumm"), 0u);

    // A line closed before its call moves hears nothing more.
    window.messages.clear();
    ASSERT_EQ(tapi.OpenLine("Virtuelles Modem"), 0);
    ASSERT_EQ(tapi.MakeCall("0"), 0);
    TapiComm::CloseLine();
    PumpUntil([] { return false; }, 400);
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(CommLibrary, ALineTakenOutDuringItsCallEndsTheCall)
{
    const auto file = testsupport::PlatformRoot() / "comm" / "tapi";
    testsupport::WriteFile(file, "Stumm;silence\nLangsam;progress;5000\n");
    TapiComm tapi;
    Recorder window;
    tapi.RegisterWindowForEvents(window.GetSafeHwnd());
    for (const char* line : {"Stumm", "Langsam"}) {
        SCOPED_TRACE(line);
        window.messages.clear();
        testsupport::WriteFile(file, "Stumm;silence\nLangsam;progress;5000\n");
        ASSERT_EQ(tapi.OpenLine(line), 0);
        ASSERT_EQ(tapi.MakeCall("0"), 0);
        // Still in the machine: the call goes on.
        PumpUntil([] { return false; }, 500);
        EXPECT_TRUE(window.messages.empty());
        testsupport::WriteFile(file, "Andere Leitung;progress\n");
        ASSERT_TRUE(PumpUntil([&] { return !window.messages.empty(); }, 1500));
        EXPECT_EQ(window.messages[0].wParam, TapiComm::kCallEnded);
        // The line is gone with its call.
        EXPECT_NE(tapi.MakeCall("0"), 0);
        PumpUntil([] { return false; }, 400);
        EXPECT_EQ(window.messages.size(), 1u);
    }
}

}  // namespace
