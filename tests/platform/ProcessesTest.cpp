/*
 * Runs real child processes through the platform's process calls and checks what comes back: exit
 * codes, wait results, process and module lists, and split command lines. The child is proc_child
 * from the test build's folder, and its first argument picks what it does. A test that leaves a
 * child sleeping ends it itself and waits on its handle before it reads the final exit code and
 * closes the handle. A child ended by signal n reports 128 + n.
 */
#include "platform/Processes.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/platform/MessagesTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace platform;

namespace {

const std::string kChild = std::string(TEST_BIN_DIR) + "/proc_child";

bool Contains(const std::vector<DWORD>& pids, DWORD pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

TEST(ProcessesTest, StartsWithAnArgumentListAndReportsTheExitCode)
{
    auto root = testsupport::FreshMachine("processes");
    auto out = root / "args.txt";
    // Characters a shell would act on arrive as they are.
    StartOptions options;
    options.workingFolder = root;
    // The child's first line is its working folder, followed by the arguments as it received them.
    EXPECT_EQ(RunProcess({kChild, "args", out.string(), "a b", "$(touch x);y", "\"q\""}, options), 0);
    EXPECT_EQ(msgtest::Lines(out.string()),
              (std::vector<std::string>{root.string(), "a b", "$(touch x);y", "\"q\""}));
    // A shell would have run touch in the working folder and left a file x there.
    EXPECT_FALSE(std::filesystem::exists(root / "x"));

    EXPECT_EQ(RunProcess({kChild, "exit", "3"}), 3);
    // A program that cannot be started gives 1, just like a child that exits with 1.
    EXPECT_EQ(RunProcess({(root / "no-such-program").string()}), 1);
}

TEST(ProcessesTest, AProcessHandleWaitsWithATimeOut)
{
    HANDLE h = StartProcess({kChild, "sleep"}, {{}, true});
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(h, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    ::kill(static_cast<pid_t>(GetProcessId(h)), SIGTERM);
    // kill only sends the signal, so the wait must come before the exit code is read again; until
    // the child is gone the code could still be STILL_ACTIVE.
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    GetExitCodeProcess(h, &code);
    EXPECT_EQ(code, 128u + SIGTERM);
    CloseHandle(h);
}

TEST(ProcessesTest, ListsProcessesAndFindsThoseUsingALibrary)
{
    HANDLE h = StartProcess({kChild, "sleep"});
    ASSERT_NE(h, nullptr);
    DWORD pid = GetProcessId(h);
    // Give it time to map its libraries.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A process just started may not have reached the new program yet, so its path is polled for
    // at most ten seconds.
    while (GetProcessExePath(pid).filename() != "proc_child" && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));

    auto all = EnumProcesses();
    auto it = std::find_if(all.begin(), all.end(), [&](const ProcessEntry& p) { return p.pid == pid; });
    ASSERT_NE(it, all.end());
    EXPECT_EQ(it->exeName, "proc_child");
    EXPECT_EQ(GetProcessExePath(pid), std::filesystem::path(kChild));

    std::filesystem::path lib;
    // Process id 0 means the calling process, which has libplatform.so loaded itself and so yields
    // its real path.
    for (const auto& m : EnumProcessModules(0))
        if (std::filesystem::path(m).filename() == "libplatform.so")
            lib = m;
    ASSERT_FALSE(lib.empty());
    // Through another name for the same file.
    auto link = testsupport::TestRoot() / "libplatform-link.so";
    // A link left by an earlier run would make create_symlink throw; remove does nothing when
    // there is none.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(lib, link);
    until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<DWORD> users;
    // The program's name can show before the loader has mapped its libraries, hence a second poll.
    // The assignment in the condition keeps the last list for the checks below.
    while (!Contains(users = FindProcessesUsingFile(link), pid) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(Contains(users, pid));
    EXPECT_TRUE(Contains(users, static_cast<DWORD>(::getpid())));
    // Given a list of pids, the search looks at those alone, so this process drops out although it
    // uses the library.
    EXPECT_FALSE(Contains(FindProcessesUsingFile(link, {pid}), static_cast<DWORD>(::getpid())));

    EXPECT_FALSE(KillProcess(pid, "vorlando"));  // not the program we meant
    // The time-out proves that the name mismatch left the child running.
    EXPECT_EQ(WaitForSingleObject(h, 20), WAIT_TIMEOUT);
    EXPECT_TRUE(KillProcess(pid, "proc_child"));
    EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    EXPECT_EQ(code, 128u + SIGKILL);
    CloseHandle(h);
}

TEST(ProcessesTest, SplitsCommandLinesAsWindowsDoes)
{
    // Backslashes are special only before a quote: three and a quote give one backslash and a
    // literal quote, two and a quote give one backslash and end the quoted part. A doubled quote
    // inside quotes gives one quote. A blank line has no arguments, while an empty pair of quotes
    // is one empty argument.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {R"("C:\Program Files\setup.exe" /S -x)", {R"(C:\Program Files\setup.exe)", "/S", "-x"}},
        {R"(a  "b c"d e)", {"a", "b cd", "e"}},
        {R"(a\\\"b "c\\" d)", {R"(a\"b)", R"(c\)", "d"}},
        {R"(x\y "say ""hi""")", {R"(x\y)", R"(say "hi")"}},
        {"  ", {}},
        {R"("")", {""}},
    };
    for (const auto& [line, args] : cases)
        EXPECT_EQ(SplitCommandLine(line), args) << line;
}

}  // namespace
