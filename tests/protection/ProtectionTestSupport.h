#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Settings.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "protection/DialerProtection.h"
#include "protection/ProtectionTexts.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "rasapi/Wire.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

#include <unistd.h>

namespace protectiontest {

// A main window without a window: posted jobs wait in a queue that the test
// serves, and everything the protection shows is recorded.
class RecordingHost : public DialerProtectionHost {
public:
    struct Warning {
        int kind;
        std::string name;
        std::string number;
        bool hungUp;
        HRASCONN handle;
    };

    void PostToWindow(std::function<void()> job) override
    {
        std::lock_guard guard(m_lock);
        m_jobs.push_back(std::move(job));
    }
    void ShowDialerWarning(int kind, const std::string& name, const std::string& number, bool hungUp,
                           HRASCONN handle) override
    {
        warnings.push_back({kind, name, number, hungUp, handle});
    }
    void ShowAutostartWarning(const std::vector<CAutostartValues>& entries) override
    {
        autostartWarnings.push_back(entries);
    }
    void ShowBalloonHelp() override { ++balloons; }
    void ShowHangUpFailed(const std::string& text) override { failedHangUps.push_back(text); }
    HRASCONN OwnConnection() override { return ownConnection; }
    std::string WatchedEntryName() override { return watchedEntry; }
    std::vector<std::string> OwnNumbers() override { return ownNumbers; }

    // Runs what was posted until done() holds; false after realMs.
    bool Serve(const std::function<bool()>& done, int realMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::deque<std::function<void()>> jobs;
            {
                std::lock_guard guard(m_lock);
                jobs.swap(m_jobs);
            }
            for (auto& job : jobs)
                job();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Until the protection has nothing running and nothing is left to deliver.
    bool Settle(protection::DialerProtection& protection)
    {
        return Serve([&] {
            std::lock_guard guard(m_lock);
            return !protection.IsBusy() && m_jobs.empty();
        });
    }

    std::vector<Warning> warnings;
    std::vector<std::vector<CAutostartValues>> autostartWarnings;
    std::vector<std::string> failedHangUps;
    int balloons = 0;
    HRASCONN ownConnection = 0;
    std::string watchedEntry;
    std::vector<std::string> ownNumbers;

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_jobs;
};

// Another program makes an entry, and dials it.
inline void MakeEntry(const std::string& name, const std::string& number)
{
    ASSERT_EQ(testsupport::RunProgram({std::string(TEST_BIN_DIR) + "/protection_make_entry", name, number}).exitCode,
              0);
}
inline void DialElsewhere(const std::string& name)
{
    const testsupport::ProgramRun run = testsupport::RunProgram({"rasphone", "dial", name});
    ASSERT_EQ(run.exitCode, 0) << run.output;
}
// The connections of every process of the user.
inline size_t Connections()
{
    auto listed = rasapi::ListConnections();
    return listed ? listed->size() : 0;
}

// A machine of its own per test with the RAS stand-in, a clock fifty times
// faster than real time and the build's configuration.
class ProtectionTest : public ::testing::Test {
protected:
    // Before the members of the tests: their settings read the configuration.
    ProtectionTest()
    {
        static int machines = 0;
        const std::filesystem::path machine = testsupport::FreshMachine("pt" + std::to_string(++machines));
        ::setenv("PLATFORM_TIME_SCALE", "0.02", 1);
        platform::clock::SetTimeScaleForTest(0.02);
        // The build's program files, in a folder of the machine: what the
        // program writes beside them (the shortcut's icon) stays there.
        const std::filesystem::path program = machine / "program";
        testsupport::LinkBuiltProgramFiles(program, {}, /*withSubfolders=*/true);
        platform::SetProgramFolder(program);
        testsupport::WriteFile(rasapi::NetworkFile(), "[defaults]\ndelay=50\nportopen=50\nhangup=100\n");
    }

    void TearDown() override
    {
        if (int fd = rasapi::wire::Connect(rasapi::wire::SocketPath()); fd >= 0) {
            ::close(fd);
            rasapi::AskManager({"quit"});
        }
        platform::clock::SetTimeScaleForTest(1.0);
        ::unsetenv("PLATFORM_TIME_SCALE");
    }

    static void MakeEntry(const std::string& name, const std::string& number) { protectiontest::MakeEntry(name, number); }
    static void DialElsewhere(const std::string& name) { protectiontest::DialElsewhere(name); }
    static size_t Connections() { return protectiontest::Connections(); }

    // The levels of the three watches, stored and applied as the settings dialog does.
    static void SetLevels(CSettings& settings, int connection, int entry, int autostart)
    {
        settings.LoadDialerProtection();
        protection::StoreProtected(settings, "ConnectionWatch", std::to_string(connection),
                                   &CSettings::SetConnectionWatch);
        protection::StoreProtected(settings, "RasEntryWatch", std::to_string(entry), &CSettings::SetRasEntryWatch);
        protection::StoreProtected(settings, "AutoStartWatch", std::to_string(autostart),
                                   &CSettings::SetAutoStartWatch);
        settings.SetProviderTyp(true);
    }
};

}  // namespace protectiontest
