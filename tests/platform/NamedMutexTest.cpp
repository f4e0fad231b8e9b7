#include "platform/NamedMutex.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "platform/LastError.h"
#include "platform/Processes.h"
#include "tests/platform/MessagesTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace platform;

namespace {

class NamedMutexTest : public ::testing::Test {
protected:
    void SetUp() override { m_root = testsupport::TestRoot(); }

    // Starts a helper that owns the mutex; returns its process handle.
    HANDLE StartHolder(const std::string& name, const std::string& mode = "", bool waitReady = true)
    {
        static int started = 0;
        m_log = (m_root / ("holder-" + std::to_string(++started) + ".log")).string();
        std::vector<std::string> argv{std::string(TEST_BIN_DIR) + "/mutex_holder", name, m_log};
        if (!mode.empty())
            argv.push_back(mode);
        HANDLE h = StartProcess(argv);
        EXPECT_NE(h, nullptr);
        if (waitReady) {
            EXPECT_FALSE(msgtest::WaitForLine(m_log, "ready").empty());
        }
        return h;
    }
    void Kill(HANDLE process)
    {
        ::kill(static_cast<pid_t>(GetProcessId(process)), SIGKILL);
        EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
        CloseHandle(process);
    }

    std::filesystem::path m_root;
    std::string m_log;
};

TEST_F(NamedMutexTest, CreateTellsWhetherTheNameExisted)
{
    HANDLE a = CreateMutex(nullptr, false, "VORLANDO_0");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE b = CreateMutex(nullptr, true, "VORLANDO_0");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // initialOwner was ignored for the existing name: another thread can take it.
    DWORD fromOther = WAIT_FAILED;
    std::thread([&] {
        fromOther = WaitForSingleObject(a, 0);
        ReleaseMutex(a);
    }).join();
    EXPECT_EQ(fromOther, WAIT_OBJECT_0);
    CloseHandle(a);
    CloseHandle(b);
    EXPECT_FALSE(MutexExists("VORLANDO_0"));
    EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, false, "VORLANDO_0"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedMutexTest, OwnershipIsRecursiveAndOnlyTheOwnerReleases)
{
    HANDLE m = CreateMutex(nullptr, true, "QorUpdMutex");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // again, the same thread
    bool released = true;
    DWORD fromOther = WAIT_FAILED;
    std::thread([&] {
        released = ReleaseMutex(m);
        fromOther = WaitForSingleObject(m, 5);
    }).join();
    EXPECT_FALSE(released);
    EXPECT_EQ(fromOther, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(m);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);  // closed handle
}

TEST_F(NamedMutexTest, AnOwnerThatIsKilledLeavesItAbandoned)
{
    HANDLE holder = StartHolder("VORLANDOCONNECTED_0");
    HANDLE m = OpenMutex(MUTEX_ALL_ACCESS, false, "VORLANDOCONNECTED_0");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 1), WAIT_TIMEOUT);  // held: the program is online
    Kill(holder);
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
    // Made consistent: it works as a plain mutex from now on.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
}

TEST_F(NamedMutexTest, AnOwnerThatEndsWithoutReleasingLeavesItAbandoned)
{
    HANDLE m = CreateMutex(nullptr, false, "VORLANDOCONNECTED_7");
    HANDLE holder = StartHolder("VORLANDOCONNECTED_7", "exit");
    EXPECT_EQ(WaitForSingleObject(holder, 10000), WAIT_OBJECT_0);
    CloseHandle(holder);
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST_F(NamedMutexTest, ACrashLeavesNoNameBehind)
{
    HANDLE holder = StartHolder("QorUpdMutex1");
    EXPECT_TRUE(MutexExists("QorUpdMutex1"));
    Kill(holder);
    EXPECT_FALSE(MutexExists("QorUpdMutex1"));
    // The next start is the first again and gets the mutex.
    HANDLE m = CreateMutex(nullptr, true, "QorUpdMutex1");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE second = StartHolder("QorUpdMutex1", "exit", false);  // waits: we own it
    EXPECT_EQ(WaitForSingleObject(second, 100), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(second, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(msgtest::WaitForLine(m_log, "ready"), "ready 1");
    CloseHandle(second);
    CloseHandle(m);
}

TEST_F(NamedMutexTest, NamesLiveInAPrivateFolderOfTheUser)
{
    HANDLE m = CreateMutex(nullptr, false, "Name with/odd:chars");
    ASSERT_NE(m, nullptr);
    auto dir = XdgRuntimeDir() / ("vm-" + std::to_string(::getuid()));
    struct stat st{};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".mtx")
            continue;
        ++files;
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(files, 1);
    EXPECT_TRUE(MutexExists("Name with/odd:chars"));
    EXPECT_FALSE(MutexExists("Name with"));
    CloseHandle(m);
}

}  // namespace
