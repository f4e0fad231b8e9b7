// One update run of the application object against a loopback HTTPS feed,
// with views that record what they were asked to show.
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "platform/NamedMutex.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "tests/support/NginxPeer.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/BatchScripts.h"
#include "updater/QorUpdApp.h"
#include "updater/RegCheck.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

struct RecordingViews : CUpdaterViews {
    bool succeed = false;
    int standardRuns = 0;
    bool install = false;
    int language = 0;
    std::vector<std::string> offered;
    fs::path tempFolder;

    bool RunStandardView(CQorUpdApp& app, bool inInstall, bool, std::vector<CUpdateFile>&,
                         std::vector<CUpdateFile>& updates) override
    {
        ++standardRuns;
        install = inInstall;
        language = app.GetLanguage();
        tempFolder = app.GetTempFolder();
        for (const CUpdateFile& f : updates)
            offered.push_back(f.GetName());
        return succeed;
    }
    void RunExpertView(CQorUpdApp&, std::vector<CUpdateFile>&) override {}
    bool StartSilentFrame(CQorUpdApp& app, std::vector<CUpdateFile>& updates) override
    {
        tempFolder = app.GetTempFolder();
        for (const CUpdateFile& f : updates)
            offered.push_back(f.GetName());
        return true;
    }
    bool CreateResidentDialog(CQorUpdApp&) override { return false; }
};

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_program = updatertest::MakeProgramFolder(m_root / "program", updatertest::kConfig);
        m_peer = std::make_unique<testsupport::NginxPeer>(m_root / "nginx");
        ASSERT_TRUE(m_peer->Start()) << m_peer->LastError();
        m_peer->TrustCaInPlatform();
        testsupport::WriteFile(m_peer->Www() / "update" / "kelpover.xml",
                               "<kelpover version='9'>"
                               "<module id='tool.txt'><fileversion>2.0</fileversion><path>%TARGETDIR%</path></module>"
                               "<module id='same.txt'><filedate>1</filedate><path>%TARGETDIR%</path></module>"
                               "<msg id='5' type='link'><url lang='fr' label='Remarque'>https://n.test/fr</url></msg>"
                               "</kelpover>");
        testsupport::WriteFile(m_program / "same.txt", "installed");
    }
    void TearDown() override
    {
        for (HANDLE h : m_holders) {
            ::kill(static_cast<pid_t>(GetProcessId(h)), SIGKILL);
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
    }
    int Run(std::vector<std::string> args, RecordingViews*& views)
    {
        args.push_back("-url:" + m_peer->Url("/update"));
        CQorUpdApp app(args);
        auto owned = std::make_unique<RecordingViews>();
        owned->succeed = m_succeed;
        m_views = owned.get();
        views = m_views;
        app.SetViews(std::move(owned));
        app.SetOsClass(4);
        int result = 0;
        app.RunUpdate(result);
        m_offered = m_views->offered;
        m_standardRuns = m_views->standardRuns;
        m_language = m_views->language;
        m_install = m_views->install;
        m_tempFolder = m_views->tempFolder;
        return result;
    }
    int Run(std::vector<std::string> args)
    {
        RecordingViews* views = nullptr;
        return Run(std::move(args), views);
    }
    HANDLE HoldMutex(const std::string& name)
    {
        const auto log = m_root / (name + ".holder");
        HANDLE h = StartProcess({std::string(TEST_BIN_DIR) + "/mutex_holder", name, log.string()});
        m_holders.push_back(h);
        for (int i = 0; i < 1000 && !fs::exists(log); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(fs::exists(log));
        return h;
    }

    fs::path m_root, m_program, m_tempFolder;
    std::unique_ptr<testsupport::NginxPeer> m_peer;
    std::vector<HANDLE> m_holders;
    RecordingViews* m_views = nullptr;
    bool m_succeed = false;
    std::vector<std::string> m_offered;
    int m_standardRuns = 0, m_language = 0;
    bool m_install = false;
};

}  // namespace

TEST_F(UpdateRunTest, SuccessfulViewStoresTheHintAndFreesTheRun)
{
    CReg::WriteUserDword("SOFTWARE\\Xaldo\\Vorlando\\Settings", "LocalID", 0x1040c);
    m_succeed = true;
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(m_standardRuns, 1);
    EXPECT_TRUE(m_install);
    EXPECT_EQ(m_language, 12);
    EXPECT_EQ(m_offered, (std::vector<std::string>{"tool.txt"}));
    EXPECT_EQ(CReg::ReadDword(HKEY_CURRENT_USER, "SOFTWARE\\Xaldo\\Vorlando\\KelpoUpd", "HintNrLink", 0), 5u);
    EXPECT_FALSE(MutexExists("QorUpdMutex"));
    // The run's private folder goes with the run.
    EXPECT_EQ(m_tempFolder.parent_path(), XdgCacheHome() / "KelpoUpd");
    EXPECT_FALSE(fs::exists(m_tempFolder));
    EXPECT_TRUE(fs::is_directory(XdgDataHome() / "Xaldo Vorlando"));

    m_succeed = false;
    EXPECT_EQ(Run({}), -1);
}

TEST_F(UpdateRunTest, ABusyUpdaterEndsTheRunAndLetsGoOfTheName)
{
    HANDLE holder = HoldMutex("QorUpdMutex");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(m_standardRuns, 0);
    // Our handle was closed at once: once the other updater ends, the name is gone.
    ::kill(static_cast<pid_t>(GetProcessId(holder)), SIGKILL);
    WaitForSingleObject(holder, 10000);
    EXPECT_FALSE(MutexExists("QorUpdMutex"));

    // A single component is offered whatever its version, and takes no mutex.
    HoldMutex("QorUpdMutex");
    EXPECT_EQ(Run({"-comp:SAME"}), -1);
    EXPECT_EQ(m_offered, (std::vector<std::string>{"same.txt"}));
}

TEST_F(UpdateRunTest, SilentFrameKeepsTheRunFolderUntilTheProgramEnds)
{
    fs::path folder;
    {
        CQorUpdApp app({"-quiet", "-url:" + m_peer->Url("/update")});
        auto views = std::make_unique<RecordingViews>();
        RecordingViews* seen = views.get();
        app.SetViews(std::move(views));
        EXPECT_TRUE(app.InitInstance());  // the frame's loop runs
        EXPECT_EQ(seen->offered, (std::vector<std::string>{"tool.txt"}));
        folder = seen->tempFolder;
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(MutexExists("QorUpdMutex"));
        app.ExitInstance();
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(MutexExists("QorUpdMutex"));
}

TEST_F(UpdateRunTest, NothingNewShowsNoView)
{
    testsupport::WriteFile(m_peer->Www() / "update" / "kelpover.xml",
                           "<kelpover><module id='same.txt'><filedate>1</filedate><path>%TARGETDIR%</path></module>"
                           "</kelpover>");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(m_standardRuns, 0);
    fs::remove(m_peer->Www() / "update" / "kelpover.xml");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(m_standardRuns, 0);
}

TEST_F(UpdateRunTest, UninstallAsksThenShowsTheInstalledComponents)
{
    testsupport::WriteFile(PlatformRoot() / "msgbox.answers", "NO\nYES\nYES\n");
    // Either way the run's log file is written.
    const fs::path log = m_root / "uninstall.log";
    EXPECT_EQ(Run({"-r", "-log:" + log.string()}), 0);  // answered No
    EXPECT_EQ(m_standardRuns, 0);
    EXPECT_NE(testsupport::ReadFile(log).find("Starting Uninstaller."), std::string::npos);
    fs::remove(log);
    EXPECT_EQ(Run({"-r", "-log:" + log.string()}), 0);  // Yes, but nothing is installed
    EXPECT_EQ(m_standardRuns, 0);
    EXPECT_NE(testsupport::ReadFile(log).find("Starting Uninstaller."), std::string::npos);

    updatertest::CreateMachineKey("SOFTWARE\\Xaldo\\Vorlando");
    CRegCheck records("SOFTWARE\\Xaldo\\Vorlando");
    ASSERT_TRUE(records.AddComponent({"same", (m_program / "same.txt").string(), "1", "", "0"}));
    EXPECT_EQ(Run({"-repair"}), -1);
    EXPECT_EQ(m_standardRuns, 1);
    EXPECT_FALSE(m_install);
    EXPECT_EQ(m_offered, (std::vector<std::string>{"same.txt"}));
}

// A file in use is replaced by a script once its program has ended; the
// updater's own file waits so for the updater, a resident one for days.
// While that script waits the file is not offered again (it would only be
// fetched and queued once more); once it is done, the next run compares as
// ever. A second process holds the file as its program would.
TEST_F(UpdateRunTest, AFileWhoseQueuedCopyWaitsIsNotOfferedAgain)
{
    const fs::path target = m_program / "tool.txt";
    testsupport::WriteFile(target, "installed");
    const fs::path run = CreateRunFolder();
    ASSERT_FALSE(run.empty());
    testsupport::WriteFile(run / "tool.txt", "replacement");
    HANDLE user = updatertest::HoldFileOpen(target);
    ASSERT_TRUE(user);
    m_holders.push_back(user);
    const fs::path script = QueuedScriptPath(run, "tool.txt");
    ASSERT_TRUE(WriteScript(script, QueuedCopyScript(target, run / "tool.txt", script)));
    ASSERT_TRUE(StartScript(script));
    ASSERT_TRUE(updatertest::WaitUntilScriptWaits(script));

    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(m_standardRuns, 0);
    EXPECT_TRUE(m_offered.empty());

    ::kill(static_cast<pid_t>(GetProcessId(user)), SIGKILL);
    WaitForSingleObject(user, 10000);
    CloseHandle(user);
    m_holders.pop_back();
    ASSERT_TRUE(updatertest::WaitUntilGone(run));
    ASSERT_EQ(testsupport::ReadFile(target), "replacement");
    EXPECT_EQ(Run({}), -1);
    EXPECT_EQ(m_offered, (std::vector<std::string>{"tool.txt"}));
}
