#include "updater/BatchScripts.h"

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "platform/Handles.h"
#include "platform/Processes.h"
#include "tests/support/TestRoot.h"
#include "tests/updater/UpdaterTestSupport.h"

TEST(BatchScripts, RunFoldersArePrivateAndNewEachRun)
{
    const auto root = testsupport::FreshMachine("RunFolders");
    const auto first = CreateRunFolder();
    const auto second = CreateRunFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), platform::XdgCacheHome() / "KelpoUpd");
    struct stat st {};
    ASSERT_EQ(::stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(first.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A planted link in place of the private folder is never used.
    std::filesystem::remove_all(platform::XdgCacheHome() / "KelpoUpd");
    std::filesystem::create_directories(root / "elsewhere");
    std::filesystem::create_directory_symlink(root / "elsewhere", platform::XdgCacheHome() / "KelpoUpd");
    EXPECT_TRUE(CreateRunFolder().empty());
    EXPECT_TRUE(std::filesystem::is_empty(root / "elsewhere"));
}

TEST(BatchScripts, ScriptsQuoteEveryPath)
{
    const auto root = testsupport::FreshMachine("ScriptsQuote");
    const auto folder = root / "it's a $(touch injected) folder";
    std::filesystem::create_directories(folder);
    testsupport::WriteFile(folder / "old file", "old");
    testsupport::WriteFile(folder / "new `file`", "new");
    const auto script = folder / "_copy.sh";
    ASSERT_TRUE(WriteScript(script, QueuedCopyScript(folder / "old file", folder / "new `file`", script)));
    EXPECT_FALSE(WriteScript(script, "echo again"));  // never over an existing file
    EXPECT_EQ(platform::RunProcess({"/bin/sh", script.string()}), 0);
    EXPECT_EQ(testsupport::ReadFile(folder / "old file"), "new");
    EXPECT_FALSE(std::filesystem::exists(folder / "new `file`"));
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_FALSE(std::filesystem::exists("/injected"));

    // Started from a run folder of its own, the script takes the emptied
    // folder along.
    const auto run = root / "run-1";
    std::filesystem::create_directories(run);
    testsupport::WriteFile(run / "new", "newer");
    ASSERT_TRUE(WriteScript(run / "_copy.sh", QueuedCopyScript(folder / "old file", run / "new", run / "_copy.sh")));
    EXPECT_EQ(platform::RunProcess({"/bin/sh", (run / "_copy.sh").string()}), 0);
    EXPECT_EQ(testsupport::ReadFile(folder / "old file"), "newer");
    EXPECT_FALSE(std::filesystem::exists(run));

    // The uninstaller's own program and its folder go once it has ended.
    const auto program = folder / "kelpoupd";
    testsupport::WriteFile(program, "binary");
    testsupport::WriteFile(folder / "a.rra", "r");
    const auto uninstallRun = root / "run-2";
    std::filesystem::create_directories(uninstallRun);
    const auto destruct = uninstallRun / "_qorUnin.sh";
    std::filesystem::remove(folder / "old file");
    ASSERT_TRUE(WriteScript(destruct, SelfDestructScript(program, 999999, destruct)));
    EXPECT_EQ(platform::RunProcess({"/bin/sh", destruct.string()}), 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_FALSE(std::filesystem::exists(destruct));
    EXPECT_FALSE(std::filesystem::exists(uninstallRun));

    EXPECT_EQ(UninstallString("/opt/Xaldo Vorlando"), "\"/opt/Xaldo Vorlando/kelpoupd\" /r");
}

// A file in use is replaced once the last program using it has let go (the
// updater's own file once the updater has ended); a second process stands
// for that program. Meanwhile the waiting script counts as pending.
TEST(BatchScripts, QueuedCopyWaitsForTheFilesLastUser)
{
    const auto root = testsupport::FreshMachine("QueuedCopyWaits");
    const auto run = CreateRunFolder();
    ASSERT_FALSE(run.empty());
    const auto target = root / "kelpoupd";
    testsupport::WriteFile(target, "old");
    testsupport::WriteFile(run / "new", "new");
    platform::HANDLE user = updatertest::HoldFileOpen(target);
    ASSERT_TRUE(user);
    const auto script = QueuedScriptPath(run, "kelpoupd");
    ASSERT_TRUE(WriteScript(script, QueuedCopyScript(target, run / "new", script)));
    EXPECT_FALSE(IsQueuedScriptPending("kelpoupd"));
    ASSERT_TRUE(StartScript(script));

    EXPECT_TRUE(updatertest::WaitUntilScriptWaits(script));
    EXPECT_EQ(testsupport::ReadFile(target), "old");
    EXPECT_TRUE(IsQueuedScriptPending("kelpoupd"));

    ::kill(static_cast<pid_t>(platform::GetProcessId(user)), SIGKILL);
    platform::WaitForSingleObject(user, 10000);
    platform::CloseHandle(user);
    EXPECT_TRUE(updatertest::WaitUntilGone(run));
    EXPECT_EQ(testsupport::ReadFile(target), "new");
    EXPECT_FALSE(IsQueuedScriptPending("kelpoupd"));
}
