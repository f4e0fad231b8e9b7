#include "updater/ProcessAPI.h"

#include <csignal>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Processes.h"
#include "tests/support/TestRoot.h"
#include "updater/UpdaterLog.h"

using namespace platform;

namespace {

bool LogHas(const std::string& text)
{
    for (const std::string& line : UpdaterLog::Instance().Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::string WaitForLine(const std::filesystem::path& file, const std::string& prefix)
{
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

bool Ended(HANDLE process)
{
    return WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
}

class ProcessControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        UpdaterLog::Instance().Clear();
    }
    void TearDown() override
    {
        for (HANDLE h : m_peers) {
            if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) {
                ::kill(static_cast<pid_t>(GetProcessId(h)), SIGKILL);
                WaitForSingleObject(h, 10000);
            }
            CloseHandle(h);
        }
    }
    // A titled window in another process: msg_window TITLE LOG [modes].
    HANDLE StartPeer(const std::string& title, std::vector<std::string> modes)
    {
        const auto log = m_root / (title + ".log");
        std::vector<std::string> argv{std::string(TEST_BIN_DIR) + "/msg_window", title, log.string()};
        argv.insert(argv.end(), modes.begin(), modes.end());
        HANDLE h = StartProcess(argv);
        EXPECT_NE(h, nullptr);
        EXPECT_FALSE(WaitForLine(log, "ready").empty());
        m_peers.push_back(h);
        return h;
    }
    std::filesystem::path m_root;
    std::vector<HANDLE> m_peers;
};

}  // namespace

TEST_F(ProcessControlTest, CloseRequestsReachTheWindowAndEndWhoHonoursThem)
{
    CProcessAPI api;
    HANDLE quits = StartPeer("Vorlando quits", {"exit-on-470"});
    HANDLE closes = StartPeer("Vorlando closes", {"exit-on-close"});
    HANDLE stays = StartPeer("Stays", {});
    const DWORD quitsPid = GetProcessId(quits), closesPid = GetProcessId(closes), staysPid = GetProcessId(stays);

    EXPECT_TRUE(api.IsProductWindowProcess(std::to_string(quitsPid)));
    EXPECT_FALSE(api.IsProductWindowProcess(std::to_string(staysPid)));

    EXPECT_TRUE(api.SendCloseToProcess_3(quitsPid));
    EXPECT_TRUE(Ended(quits));
    EXPECT_TRUE(LogHas("SendCloseToProcess_3(PID: " + std::to_string(quitsPid) + ")"));

    EXPECT_TRUE(api.SendCloseToProcess_3(closesPid));
    EXPECT_EQ(WaitForSingleObject(closes, 300), WAIT_TIMEOUT);
    EXPECT_TRUE(api.SendCloseToProcess(closesPid));
    EXPECT_TRUE(Ended(closes));

    EXPECT_TRUE(api.SendCloseToProcess_3(staysPid));
    EXPECT_TRUE(api.SendCloseToProcess(staysPid));
    EXPECT_EQ(WaitForSingleObject(stays, 300), WAIT_TIMEOUT);

    // Ends only while it is still the program it was.
    EXPECT_FALSE(api.KillProcess(staysPid, "vorlando"));
    EXPECT_EQ(WaitForSingleObject(stays, 100), WAIT_TIMEOUT);
    EXPECT_TRUE(api.KillProcess(staysPid, "msg_window"));
    EXPECT_TRUE(Ended(stays));
}

TEST_F(ProcessControlTest, ProcessWithoutWindowGetsNothingAndNothingIsLogged)
{
    HANDLE child = StartProcess({"/bin/sleep", "30"});
    m_peers.push_back(child);
    CProcessAPI api;
    EXPECT_FALSE(api.SendCloseToProcess(GetProcessId(child)));
    EXPECT_FALSE(api.SendCloseToProcess_3(GetProcessId(child)));
    EXPECT_TRUE(UpdaterLog::Instance().Lines().empty());
}

TEST_F(ProcessControlTest, InstallSubProcessesReportTheirExitCode)
{
    CProcessAPI api;
    const auto marker = m_root / "it ran";
    EXPECT_TRUE(api.ExecuteInstallSubProcess("/usr/bin/touch \"" + marker.string() + "\""));
    EXPECT_TRUE(std::filesystem::exists(marker));
    EXPECT_FALSE(api.ExecuteInstallSubProcess("/bin/sh -c \"exit 3\""));
    EXPECT_TRUE(LogHas("ExecuteInstallSubProcess Failure: ExitCode: 3"));
    EXPECT_FALSE(api.ExecuteInstallSubProcess("\"" + (m_root / "no such program").string() + "\" x"));
    EXPECT_TRUE(LogHas("ExecuteInstallSubProcess Failure: ExitCode: 1"));
    // No shell: a ";" is an argument, not a second command.
    EXPECT_TRUE(api.ExecuteInstallSubProcess("/bin/echo x ; /usr/bin/touch \"" + (m_root / "second").string() + "\""));
    EXPECT_FALSE(std::filesystem::exists(m_root / "second"));
}

TEST_F(ProcessControlTest, ProcessesAreFoundByNameAndByALoadedLibrary)
{
    HANDLE peer = StartPeer("Loader", {});
    const std::string pid = std::to_string(GetProcessId(peer));
    CSimpleProcessAPI api;
    ProcessMap processes;
    ASSERT_TRUE(api.EnumProcesses(processes));
    ASSERT_EQ(processes.count(pid), 1u);
    EXPECT_EQ(processes[pid], "msg_window");
    EXPECT_EQ(processes.count("0"), 0u);
    EXPECT_EQ(api.GetProcessExePath(GetProcessId(peer)), std::string(TEST_BIN_DIR) + "/msg_window");

    // The platform library through a link of another name: the same file.
    const auto link = m_root / "other-name.so";
    std::filesystem::create_symlink(std::string(PROGRAM_DIR) + "/libplatform.so", link);
    ProcessMap users;
    ASSERT_TRUE(api.FindProcessesUsingFile(processes, users, link.string()));
    EXPECT_EQ(users.count(pid), 1u);
    testsupport::WriteFile(m_root / "unused.so", "x");
    EXPECT_FALSE(api.FindProcessesUsingFile(processes, users, (m_root / "unused.so").string()));

    std::vector<std::string> modules;
    ASSERT_TRUE(api.EnumModules(0, modules));
    EXPECT_TRUE(std::is_sorted(modules.begin(), modules.end()));
    EXPECT_NE(std::find_if(modules.begin(), modules.end(),
                           [](const std::string& m) { return m.find("LIBPLATFORM.SO") != std::string::npos; }),
              modules.end());
}
