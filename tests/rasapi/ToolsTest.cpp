#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rasapi/Machine.h"
#include "tests/rasapi/RasTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace rastest;
using ::testing::HasSubstr;

class Tools : public RasTest {
protected:
    // An entry whose AutoDial (and, when asked, custom-dial) library is the test's stand-in.
    void addAutoDialEntry(bool customDial)
    {
        addEntry("Anbieter", "0192", "modem", "Standardmodem");
        RASENTRY e{};
        e.dwSize = rasapi::ClassSize(rasapi::RasStruct::Entry, rasapi::OsClass());
        DWORD cb = e.dwSize;
        ASSERT_EQ(ras.RasGetEntryPropertiesA(nullptr, "Anbieter", &e, &cb, nullptr, nullptr), 0u);
        const std::string dll = std::string(TEST_BIN_DIR) + "\\fakeautodial.dll";
        std::strcpy(e.szAutodialDll, dll.c_str());
        std::strcpy(e.szAutodialFunc, "AutoDialFunc");
        if (customDial)
            std::strcpy(e.szCustomDialDll, dll.c_str());
        ASSERT_EQ(ras.RasSetEntryPropertiesA(nullptr, "Anbieter", &e, e.dwSize, nullptr, 0), 0u);
    }
    std::string calls() { return testsupport::ReadFile(rasapi::RasFolder() / "autodial.calls"); }
};

TEST_F(Tools, AutoDialCallsTheEntrysLibraryWhoseConnectionStaysUp)
{
    addAutoDialEntry(false);
    ToolResult r = RunTool({"rasautodial", "Anbieter"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "result;1;0\n");
    EXPECT_EQ(calls(), "AutoDialFunc;Anbieter;20\n");
    auto list = connections();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(ras.RasHangUpA(list[0].hrasconn), 0u);
}

TEST_F(Tools, CustomDialLibraryTakesOverOnWindows2000)
{
    useWindows("2000");
    addAutoDialEntry(true);
    writeNetwork("[number 0192]\nresult=busy\n");
    ToolResult r = RunTool({"rasautodial", "Anbieter"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "result;0;676\n");
    ToolResult d = RunTool({"rasphone", "-d", "Anbieter"});
    EXPECT_EQ(d.output, "result;0;676\n");
    EXPECT_EQ(calls(), "RasCustomDialDlg;Anbieter;36\nRasCustomDialDlg;Anbieter;36\n");
}

TEST_F(Tools, ListingsShowEntriesAndDevices)
{
    testsupport::WriteFile(rasapi::DevicesFile(), "modem;Modem A;COM2\nisdn;Karte;ISDN1\nvpn;WAN Miniport (PPTP);VPN1;refuse\n");
    addEntry("Anbieter", "0192", "isdn", "Karte");
    EXPECT_EQ(RunTool({"rasphone", "devices"}).output, "modem;Modem A\nisdn;Karte\nvpn;WAN Miniport (PPTP)\n");
    EXPECT_EQ(RunTool({"rasphone", "entries"}).output, "Anbieter;;0192;isdn;Karte;1\n");
    // A port that will not open refuses the dial at once.
    addEntry("Tunnel", "1.2.3.4", "vpn", "WAN Miniport (PPTP)");
    ToolResult r = RunTool({"rasphone", "dial", "Tunnel"});
    EXPECT_EQ(r.output, "result;633\n");
}
