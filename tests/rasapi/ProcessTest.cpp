#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rasapi/Machine.h"
#include "tests/rasapi/RasTestSupport.h"

using namespace rastest;

class Processes : public RasTest {};

TEST_F(Processes, AnotherProcessSeesTheConnectionAndHangsItUp)
{
    writeNetwork("[number 0101901929]\ninterface=ppp0\n");
    addEntry("Anbieter", "0101901929", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(waitForState(h, RASCS_Connected));

    ToolResult list = RunTool({"rasphone", "connections"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_THAT(list.output, ::testing::StartsWith("Anbieter;8192;0101901929;"));
    EXPECT_THAT(list.output, ::testing::EndsWith(";Standardmodem;0;ppp0\n"));

    ToolResult hangup = RunTool({"rasphone", "hangup", "Anbieter"});
    EXPECT_EQ(hangup.exitCode, 0);
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
}

// A dial that another process hangs up ends as a failed dial for its
// dialer (a dialer waiting for its result must not wait for ever), while
// its own hang-up ends the notices without one.
TEST_F(Processes, ADialHungUpElsewhereEndsWithAnError)
{
    writeNetwork("[number 0192]\nresult=hold\n");
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(Log().waitFor([](auto& n) { return !n.empty() && n.back().state == RASCS_ConnectDevice; }));
    ASSERT_EQ(RunTool({"rasphone", "hangup", "Anbieter"}).exitCode, 0);
    ASSERT_TRUE(Log().waitFor([](auto& n) { return n.back().error != 0; }));
    EXPECT_EQ(Log().all().back(), (Notice{1, RASCS_ConnectDevice, ERROR_USER_DISCONNECTION}));
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
}

TEST_F(Processes, ForeignDialIsSeenHereAndOutlivesItsDialer)
{
    // The dial takes a while, so its dialer is killed in the middle of it.
    writeNetwork("[defaults]\ndelay.3=2000\n");
    addEntry("Fremd", "0192", "isdn", "ISDN-Adapter");
    int out = -1;
    pid_t dialer = StartTool({"rasphone", "dial", "Fremd", "user", "pw"}, &out);
    ASSERT_GT(dialer, 0);
    std::string printed;
    ASSERT_TRUE(ReadUntil(out, "1;2;0\n", printed)) << printed;
    ::kill(dialer, SIGKILL);
    ::waitpid(dialer, nullptr, 0);
    ::close(out);

    std::vector<RASCONN> list;
    for (int i = 0; i < 5000; ++i) {
        list = connections();
        if (list.size() == 1 && status(list[0].hrasconn).state == RASCS_Connected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].szEntryName, "Fremd");
    EXPECT_EQ(status(list[0].hrasconn).state, RASCS_Connected);
    EXPECT_EQ(ras.RasHangUpA(list[0].hrasconn), 0u);
}

TEST_F(Processes, DialToolReportsStatesAndLeavesTheLineUp)
{
    writeNetwork("[number 0192]\nusers=anna:geheim\n");
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    ToolResult refused = RunTool({"rasphone", "dial", "Anbieter", "anna", "falsch"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("1;5;691\nresult;691\n"), std::string::npos) << refused.output;

    ToolResult ok = RunTool({"rasphone", "dial", "Anbieter", "anna", "geheim"});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.output, "1;0;0\n1;1;0\n1;2;0\n1;3;0\n1;4;0\n1;5;0\n1;14;0\n1;18;0\n1;8192;0\nresult;0\n");
    auto list = connections();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(status(list[0].hrasconn).state, RASCS_Connected);

    ToolResult drop = RunTool({"rasphone", "drop", "Anbieter"});
    EXPECT_EQ(drop.exitCode, 0);
    EXPECT_TRUE(waitForResult(list[0].hrasconn, ERROR_INVALID_HANDLE));
}

TEST_F(Processes, ManagerThatCannotStartAnswers711)
{
    writeFaults("managerdown\n");
    EXPECT_EQ(status(0).result, static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    RASDIALPARAMS p = dialParams("");
    HRASCONN h = 0;
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 0, nullptr, &h), static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    writeFaults("");
    EXPECT_EQ(status(0).result, static_cast<DWORD>(ERROR_INVALID_HANDLE)) << "the probe's usual answer";
}

TEST_F(Processes, ConnectionsGoWithTheManagerAndTheNextCallStartsAnother)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(waitForState(h, RASCS_Connected));
    ToolResult first = RunTool({"rasphone", "manager"});
    ASSERT_EQ(RunTool({"rasphone", "stop"}).exitCode, 0);
    EXPECT_EQ(status(h).result, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(connections().empty());
    ToolResult second = RunTool({"rasphone", "manager"});
    EXPECT_NE(first.output, second.output);
}

TEST_F(Processes, InjectedFaultsFailTheirCalls)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(waitForState(h, RASCS_Connected));
    writeFaults("enumconnections\nenumentries=621\nenumdevices=633\nwontdrop\n");
    DWORD size = 0, count = 0;
    RASCONN conn{};
    conn.dwSize = sizeof conn;
    size = sizeof conn;
    EXPECT_EQ(ras.RasEnumConnectionsA(&conn, &size, &count), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    RASENTRYNAME name{};
    name.dwSize = sizeof name;
    size = sizeof name;
    EXPECT_EQ(ras.RasEnumEntriesA(nullptr, nullptr, &name, &size, &count), 621u);
    EXPECT_EQ(ras.RasEnumDevicesA(nullptr, &size, &count), 633u);
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(status(h).state, RASCS_Connected) << "the line would not drop";
    writeFaults("");
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
}
