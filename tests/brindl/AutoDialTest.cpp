#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Before RAS, which defines the registry's error names as macros.
#include "platform/Registry.h"

#include "brindl/AutoDial.h"
#include "brindl/BrindlApp.h"
#include "brindl/RasEntry.h"
#include "platform/NamedMutex.h"
#include "platform/OsVersion.h"
#include "platform/Processes.h"
#include "rasapi/ManagerClient.h"
#include "tests/brindl/BrindlTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace brindltest;
namespace fs = std::filesystem;

namespace {

const std::string kMutex = "VORLANDOCONNECTED_4711";

// Windows' side (rasautodial, rasphone -d) loads an installed copy of the
// library, which starts the fake dialer program beside it.
class AutoDial : public BrindlTest {
protected:
    void SetUp() override
    {
        BrindlTest::SetUp();
        m_folder = installLibrary();
        writeConfig(m_folder, "config.dat", "[RAS]\nEntryName=" + own + "\n[Version]\npartnerID=4711\n");
        fs::create_symlink(fs::path(TEST_BIN_DIR) / "fake_dialer", m_folder / "vorlando");
    }

    void TearDown() override
    {
        testsupport::WriteFile(testsupport::PlatformRoot() / "fakedialer.stop", "");
        // A program still holding the connected mutex gives it up on the
        // stop, in the machine's folder: that must be over before the test
        // process removes the folder, or the folder is left half removed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (platform::MutexExists(kMutex) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        BrindlTest::TearDown();
    }

    void addOurs(const std::string& name)
    {
        ASSERT_EQ(CRasEntry().AddEntry(name, &ras, "0192658", "isdn", "ISDN-Adapter", m_folder.string(), "", "",
                                       false),
                  0);
    }

    void program(const std::string& mode, const std::string& entry = {})
    {
        testsupport::WriteFile(testsupport::PlatformRoot() / "fakedialer.script",
                               "mode=" + mode + "\nmutex=" + kMutex + "\nentry=" + entry +
                                   "\nuser=nordlicht\npassword=surfen\n");
    }

    // The arguments of every start of the program, one line each.
    std::string starts()
    {
        const fs::path log = testsupport::PlatformRoot() / "fakedialer.log";
        std::error_code ec;
        return fs::exists(log, ec) ? testsupport::ReadFile(log) : std::string();
    }

    std::optional<rasapi::ListedConnection> connectionOf(const std::string& entry)
    {
        if (auto list = rasapi::ListConnections()) {
            for (const rasapi::ListedConnection& c : *list) {
                if (c.entry == entry)
                    return c;
            }
        }
        return std::nullopt;
    }

    const std::string own = CBrindlApp::GetEntryName();
    fs::path m_folder;
};

}  // namespace

TEST_F(AutoDial, StartsTheProgramAndWaitsForItsConnection)
{
    useTimeScale(0.1);
    addOurs("Anbieter");
    program("dial", "Anbieter");
    EXPECT_EQ(runTool({"rasautodial", "Anbieter"}), "result;1;0\n");
    EXPECT_EQ(starts(), "AfterDll0;0\n") << "one start with the start argument as one argument";
    auto line = connectionOf("Anbieter");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->state, static_cast<DWORD>(RASCS_Connected));

    // Online now, the program owns its mutex: a second request finds it up.
    program("idle");
    EXPECT_EQ(runTool({"rasautodial", "Anbieter"}), "result;1;0\n");
    EXPECT_EQ(starts(), "AfterDll0;0\nAfterDll0;0\n");
}

TEST_F(AutoDial, CustomDialOfTheOwnEntry)
{
    useTimeScale(0.1);
    addOurs(own);
    program("dial", own);
    EXPECT_EQ(runTool({"rasphone", "-d", own}), "result;1;0\n");
    EXPECT_TRUE(connectionOf(own));
}

TEST_F(AutoDial, ProgramThatNeverComesUpIsACancel)
{
    addOurs("Anbieter");
    addOurs(own);
    program("idle");
    EXPECT_EQ(runTool({"rasautodial", "Anbieter"}), "result;1;1223\n");
    EXPECT_EQ(runTool({"rasphone", "-d", own}), "result;0;1223\n");
    EXPECT_EQ(starts(), "AfterDll0;0\nAfterDll0;0\n");
}

TEST_F(AutoDial, ProgramThatDiedHoldingItsMutexIsACancel)
{
    useTimeScale(0.05);
    addOurs("Anbieter");
    program("abandon");
    platform::HANDLE dialer = platform::StartProcess({std::string(TEST_BIN_DIR) + "/fake_dialer"});
    ASSERT_TRUE(dialer);
    for (int i = 0; i < 2000 && !platform::MutexExists(kMutex); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Kept open here, the name outlives the program that owned it.
    platform::HANDLE mutex = platform::OpenMutex(platform::SYNCHRONIZE, false, kMutex.c_str());
    ASSERT_TRUE(mutex);
    testsupport::WriteFile(testsupport::PlatformRoot() / "fakedialer.go", "");
    EXPECT_EQ(platform::WaitForSingleObject(dialer, 200000), platform::WAIT_OBJECT_0);
    platform::CloseHandle(dialer);

    program("idle");
    const fs::path trace = testsupport::PlatformRoot() / "brindl.log";
    ASSERT_EQ(platform::registry::WriteDword(platform::HKEY_CURRENT_USER, "SOFTWARE\\Xaldo\\Vorlando", "Trace", 1), 0);
    ASSERT_EQ(platform::registry::WriteString(platform::HKEY_CURRENT_USER, "SOFTWARE\\Xaldo\\Vorlando", "TraceFile",
                                              trace.string()),
              0);
    EXPECT_EQ(runTool({"rasautodial", "Anbieter"}), "result;1;1223\n");
    platform::CloseHandle(mutex);
    const std::string traced = testsupport::ReadFile(trace);
    EXPECT_NE(traced.find("BRINDL.DLL: Applikation oben"), std::string::npos) << "found at once, not timed out";
    EXPECT_NE(traced.find("Verbindung CANCELED"), std::string::npos);
}

TEST_F(AutoDial, NoConnectionOfTheProgramIsFailure)
{
    useTimeScale(0.05);
    addOurs("Anbieter");
    addOurs(own);
    addEntry("Fremd", "0301234");
    int exitCode = -1;
    runTool({"rasphone", "dial", "Fremd", "gast", "gast"}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    program("nodial");
    EXPECT_EQ(runTool({"rasautodial", "Anbieter"}), "result;1;631\n") << "another program's line is not ours";
    EXPECT_EQ(runTool({"rasphone", "-d", own}), "result;0;631\n");
}

TEST_F(AutoDial, CustomHangUpEndsOnlyTheProgramsConnections)
{
    ASSERT_EQ(CRasEntry().AddEntry("Anbieter", &ras, "0192658", "isdn", "ISDN-Adapter", CBrindlApp::GetLibraryFolder(),
                                   "", "", false),
              0);
    addEntry("Fremd", "0301234");
    int exitCode = -1;
    runTool({"rasphone", "dial", "Anbieter", "gast", "gast"}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    runTool({"rasphone", "dial", "Fremd", "gast", "gast"}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    const HRASCONN ours = connectionOf("Anbieter")->handle;
    const HRASCONN foreign = connectionOf("Fremd")->handle;

    useWindows("98");
    EXPECT_EQ(RasCustomHangUp(ours), 0u);
    EXPECT_TRUE(connectionOf("Anbieter")) << "Windows 98 has no custom hang-up";

    useWindows("xp");
    EXPECT_EQ(RasCustomHangUp(foreign), 6u);
    EXPECT_TRUE(connectionOf("Fremd"));
    EXPECT_EQ(RasCustomHangUp(ours), 0u);
    EXPECT_FALSE(connectionOf("Anbieter"));
    EXPECT_TRUE(connectionOf("Fremd"));
}
