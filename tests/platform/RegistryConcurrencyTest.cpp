/*
 * Lets several processes work on one registry hive at once and checks that no increment is lost,
 * that a damaged hive is set aside a single time, and that an ended program's writes are in the
 * main hive file. Each test makes its fresh machine first and only then starts reg_increment
 * children, so that they meet the hives the test prepared. The children get the key, the value
 * name and the number of increments, and the test waits for them before it checks the totals.
 */
#include "platform/Registry.h"

#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

extern char** environ;

namespace {

// Starts the program at args[0], which must be a path because posix_spawn does not search PATH.
// Returns the pid, or -1 when nothing was started. The caller hands the pid to Wait, or the ended
// child stays a zombie.
pid_t Start(const std::vector<std::string>& args)
{
    // These pointers lead into args, which outlives the spawn call; the new process gets its own
    // copy of the strings.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The null pointer marks the end of the argument list for posix_spawn.
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Blocks until the child ends. A normal end gives its exit code and a signal gives 128 plus its
// number, so a crash cannot pass for 0; -1 means waitpid failed. A pid can be waited for once.
int Wait(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// The dialer and the dialing library (another process) count connections in
// the same value: increments from both at once must all arrive.
TEST(RegistryConcurrency, TwoProcessesIncrementWithoutLostUpdate)
{
    testsupport::FreshMachine("registry-two-processes");
    const std::string key = "Software\\Xaldo\\Vorlando";
    const int perProcess = 300;
    // Written before the children start, this value shows at the end that their writes left its
    // neighbour alone.
    ASSERT_EQ(platform::registry::WriteString(platform::HKEY_CURRENT_USER, key, "Other", "kept"),
              platform::ERROR_SUCCESS);
    const std::vector<std::string> args = {TEST_BIN_DIR "/reg_increment", key, "Connections",
                                           std::to_string(perProcess)};
    pid_t a = Start(args);
    pid_t b = Start(args);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // Meanwhile this process reads the value the others write.
    uint32_t last = 0;
    for (int i = 0; i < 200; ++i) {
        uint32_t now = 0;
        int32_t rc = platform::registry::ReadDword(platform::HKEY_CURRENT_USER, key, "Connections", now);
        // Until a child's first increment is stored the value is missing and the count stays 0.
        ASSERT_TRUE(rc == platform::ERROR_SUCCESS || rc == platform::ERROR_FILE_NOT_FOUND) << rc;
        // The count may stand still between two reads but must not fall.
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    uint32_t total = 0;
    ASSERT_EQ(platform::registry::ReadDword(platform::HKEY_CURRENT_USER, key, "Connections", total),
              platform::ERROR_SUCCESS);
    // Two children with 300 increments each make 600; each lost update would make the total one
    // lower.
    EXPECT_EQ(total, static_cast<uint32_t>(2 * perProcess));
    std::string other;
    EXPECT_EQ(platform::registry::ReadString(platform::HKEY_CURRENT_USER, key, "Other", other),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(other, "kept");
}

// Programs that start together on a damaged hive (the dialer and the dialing
// library's caller) must set it aside once and then share one fresh hive.
TEST(RegistryConcurrency, ProcessesFindingADamagedHiveSetItAsideOnce)
{
    testsupport::FreshMachine("registry-damaged-together");
    const auto folder = testsupport::PlatformRoot() / "registry";
    const std::string garbage = "this is no hive\n" + std::string(5000, '\x5a');
    // A SQLite file begins with a fixed 16-byte header. The first line of the garbage fills just
    // those 16 bytes and does not match.
    testsupport::WriteFile(folder / "hkcu.sqlite", garbage);
    const std::string key = "Software\\Xaldo\\Vorlando";
    const std::vector<std::string> args = {TEST_BIN_DIR "/reg_increment", key, "Connections", "20"};
    std::vector<pid_t> pids;
    // All four start before the first is waited for, so they can come upon the damage together.
    for (int i = 0; i < 4; ++i) {
        pids.push_back(Start(args));
        ASSERT_GT(pids.back(), 0);
    }
    for (pid_t pid : pids)
        EXPECT_EQ(Wait(pid), 0);

    uint32_t total = 0;
    ASSERT_EQ(platform::registry::ReadDword(platform::HKEY_CURRENT_USER, key, "Connections", total),
              platform::ERROR_SUCCESS);
    // Four children with 20 increments each: a count that went into a file later set aside would
    // be missing from the 80.
    EXPECT_EQ(total, 80u);
    EXPECT_EQ(testsupport::ReadFile(folder / "hkcu.sqlite.damaged"), garbage);
    // A second copy would mean that one process had set aside the fresh hive of another.
    EXPECT_FALSE(std::filesystem::exists(folder / "hkcu.sqlite.damaged.2"));
    // The children had replaced the hive before this process opened it, yet the report reaches
    // this process.
    EXPECT_EQ(platform::TakeSetAsideHives(), std::vector<std::filesystem::path>{folder / "hkcu.sqlite.damaged"});
}

// A user who backs up only the hive file must find what a program wrote
// before it ended, also while another program still has the hive open.
TEST(RegistryConcurrency, EndingProgramWritesItsSettingsIntoTheHiveFile)
{
    testsupport::FreshMachine("registry-checkpoint");
    const auto folder = testsupport::PlatformRoot() / "registry";
    const std::string key = "Software\\Xaldo\\Vorlando";
    ASSERT_EQ(platform::registry::WriteString(platform::HKEY_CURRENT_USER, key, "Other", "kept"),
              platform::ERROR_SUCCESS);
    const pid_t writer = Start({TEST_BIN_DIR "/reg_increment", key, "Connections", "5"});
    ASSERT_GT(writer, 0);
    ASSERT_EQ(Wait(writer), 0);
    // This process still has the hive open, so the log file remains; size 0 means its content was
    // moved into the hive file. A missing file would make file_size throw.
    EXPECT_EQ(std::filesystem::file_size(folder / "hkcu.sqlite-wal"), 0u);
    const std::string hive = testsupport::ReadFile(folder / "hkcu.sqlite");
    ASSERT_GT(hive.size(), 20u);
    // Bytes 18 and 19 of a SQLite header are the write and read format versions, and 2 stands for
    // WAL. The size check above keeps both indexes in range.
    EXPECT_EQ(hive[18], 2) << "no longer in WAL mode";
    EXPECT_EQ(hive[19], 2);

    testsupport::FreshMachine("registry-checkpoint-copy");
    // Only the main file is carried over, without its log, so what is read below must have been in
    // that file.
    testsupport::WriteFile(testsupport::PlatformRoot() / "registry" / "hkcu.sqlite", hive);
    uint32_t connections = 0;
    EXPECT_EQ(platform::registry::ReadDword(platform::HKEY_CURRENT_USER, key, "Connections", connections),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(connections, 5u);
    std::string other;
    EXPECT_EQ(platform::registry::ReadString(platform::HKEY_CURRENT_USER, key, "Other", other),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(other, "kept");
}
