// The real updater against a real HTTPS server on loopback, with a feed the
// feed tool made from a copy of the build.
#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "platform/Processes.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"
#include "updater/Download.h"
#include "updater/FileVersionInfo.h"
#include "updater/LangStrings.h"
#include "updater/MyZip.h"
#include "updater/QorUpdApp.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string VersionOf(const fs::path& file)
{
    CFileVersionInfo info;
    return info.Open(file) ? info.GetString("FileVersion") : std::string();
}

class UpdaterProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The updater and what it loads, as an installation of its own.
        m_program = m_root / "program";
        fs::create_directories(m_program);
        for (const char* name : {"kelpoupd", "config.dat", "secrets.ini", "libplatform.so", "libplatform_gui.so",
                                 "libplatform_internet.so", "libplatform_curl.so", "libbrindl.so"}) {
            if (fs::exists(fs::path(PROGRAM_DIR) / name))
                fs::copy_file(fs::path(PROGRAM_DIR) / name, m_program / name);
        }
        m_peer = std::make_unique<testsupport::NginxPeer>(m_root / "nginx");
    }
    void TearDown() override
    {
        for (HANDLE h : m_holders) {
            ::kill(static_cast<pid_t>(GetProcessId(h)), SIGKILL);
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
    }
    bool ServeFeed()
    {
        if (!m_peer->Start()) {
            ADD_FAILURE() << m_peer->LastError();
            return false;
        }
        m_peer->TrustCaInPlatform();
        const auto made = testsupport::RunProgram({"mkupdatefeed", m_program.string(), (m_peer->Www() / "update").string()});
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return made.exitCode == 0;
    }
    testsupport::ProgramRun Updater(std::vector<std::string> args)
    {
        args.insert(args.begin(), (m_program / "kelpoupd").string());
        args.push_back("-log:" + (m_root / "updater.log").string());
        return testsupport::RunProgram(args);
    }
    std::string Log() { return fs::exists(m_root / "updater.log") ? testsupport::ReadFile(m_root / "updater.log") : ""; }
    // Another updater holding one of the updater's mutexes.
    void HoldMutex(const std::string& name)
    {
        const auto log = m_root / (name + ".holder");
        const HANDLE holder = StartProcess({std::string(TEST_BIN_DIR) + "/mutex_holder", name, log.string()});
        m_holders.push_back(holder);
        // Until it says it holds the mutex or has ended; a loaded machine
        // may take long to start it, the bound only guards against a hang.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!fs::exists(log) && WaitForSingleObject(holder, 10) == WAIT_TIMEOUT &&
               std::chrono::steady_clock::now() < until) {
        }
        ASSERT_TRUE(fs::exists(log));
    }

    fs::path m_root, m_program;
    std::unique_ptr<testsupport::NginxPeer> m_peer;
    std::vector<HANDLE> m_holders;
};

}  // namespace

TEST_F(UpdaterProgramTest, CheckAgainstTheSameBuildOffersNothing)
{
    ASSERT_TRUE(ServeFeed());
    const auto run = Updater({"-check", "-url:" + m_peer->Url("/update")});
    EXPECT_EQ(run.output, "");
    EXPECT_NE(Log().find("Successfully downloaded kelpover.xml."), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Need to update"), std::string::npos) << Log();
}

TEST_F(UpdaterProgramTest, FeedModulesCarryTheirDigestAndUnpackToTheBuild)
{
    const auto feed = m_root / "feed";
    const auto made =
        testsupport::RunProgram({"mkupdatefeed", "--version", "9.8.7.6", m_program.string(), feed.string()});
    ASSERT_EQ(made.exitCode, 0);
    CQorUpdApp app({});
    ASSERT_TRUE(app.ReadVersionFile(feed / "kelpover.xml"));
    EXPECT_EQ(app.GetVersionAttribute(), "9.8.7.6");
    ASSERT_GE(app.GetCatalogue().size(), 4u);
    for (const CUpdateFile& module : app.GetCatalogue()) {
        const std::string packed = testsupport::ReadFile(feed / (module.GetName() + ".gz"));
        EXPECT_EQ(module.GetMd5(), UpdaterMd5Text(packed)) << module.GetName();
        EXPECT_EQ(module.GetFileSize(), static_cast<int32_t>(packed.size())) << module.GetName();
        CMyZip zip;
        ASSERT_TRUE(zip.UncompressChecked(feed / (module.GetName() + ".gz"), module.GetMd5(), m_root / "unpacked"));
        if (module.GetName() == "kelpoupd") {
            EXPECT_TRUE(module.GetQueue());
            EXPECT_EQ(module.GetRemoteVersion(), "9,8,7,6");
            EXPECT_EQ(VersionOf(m_root / "unpacked"), "9,8,7,6");
        } else if (module.GetRemoteVersion().empty()) {
            EXPECT_EQ(testsupport::ReadFile(m_root / "unpacked"), testsupport::ReadFile(m_program / module.GetName()));
        }
    }
    // The build itself keeps its version.
    EXPECT_NE(VersionOf(m_program / "kelpoupd"), "9,8,7,6");
}

TEST_F(UpdaterProgramTest, FeedToolAsksForTheRestartsItIsGiven)
{
    const auto feed = m_root / "feed";
    const auto made = testsupport::RunProgram({"mkupdatefeed", "--run", "kelpoupd=cond", "--run",
                                               "libplatform.so=always", m_program.string(), feed.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    CQorUpdApp app({});
    ASSERT_TRUE(app.ReadVersionFile(feed / "kelpover.xml"));
    for (const CUpdateFile& module : app.GetCatalogue()) {
        EXPECT_EQ(module.GetRunCond(), module.GetName() == "kelpoupd") << module.GetName();
        EXPECT_EQ(module.GetRun(), module.GetName() == "libplatform.so") << module.GetName();
    }

    // A mode the updater does not know, or a module the feed would not
    // hold, makes no feed.
    const auto other = m_root / "other";
    EXPECT_EQ(testsupport::RunProgram({"mkupdatefeed", "--run", "kelpoupd=sometimes", m_program.string(),
                                       other.string()})
                  .exitCode,
              2);
    const auto missing = testsupport::RunProgram(
        {"mkupdatefeed", "--run", "vorlando.exe=always", m_program.string(), other.string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(fs::exists(other / "kelpover.xml"));
}

TEST_F(UpdaterProgramTest, CheckAgainstAnOlderCopyListsTheNewerComponents)
{
    ASSERT_TRUE(ServeFeed());
    const std::string built = VersionOf(m_program / "kelpoupd");
    ASSERT_FALSE(built.empty());
    ASSERT_TRUE(SetFileVersion(m_program / "kelpoupd", "1.0.0.1"));
    const bool haveBrindl = fs::exists(m_program / "libbrindl.so");
    if (haveBrindl) {
        ASSERT_TRUE(SetFileVersion(m_program / "libbrindl.so", "1.0.0.1"));
    }

    // An http URL is asked for over https (the feed answers only there).
    std::string url = m_peer->Url("/update/");
    url.replace(0, 5, "http");
    const auto run = Updater({"-check", "-url:" + url});
    EXPECT_NE(run.output.find("kelpoupd 1,0,0,1 -> " + built), std::string::npos) << run.output << Log();
    if (haveBrindl) {
        EXPECT_NE(run.output.find("libbrindl.so 1,0,0,1 -> " + built), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.output.find("libplatform.so"), std::string::npos) << run.output;
    EXPECT_NE(Log().find("Need to update: kelpoupd"), std::string::npos);
    // The size as the offer window gives it.
    const size_t size = run.output.find(LoadLangString(1001, kLangGerman) + " ");
    ASSERT_NE(size, std::string::npos) << run.output;
    const std::string line = run.output.substr(size, run.output.find('\n', size) - size);
    EXPECT_EQ(line.substr(line.size() - 3), " kB") << line;
}

TEST_F(UpdaterProgramTest, SecondInstancesEndAtOnceButCheckRunsAlongside)
{
    ASSERT_TRUE(ServeFeed());
    HoldMutex("QorUpdMutex1");
    Updater({"-purge", "-url:" + m_peer->Url("/update")});
    EXPECT_EQ(Log().find("kelpover.xml"), std::string::npos) << Log();
    EXPECT_EQ(m_peer->AccessLog().find("kelpover.xml"), std::string::npos);

    Updater({"-p", "-check", "-url:" + m_peer->Url("/update")});
    EXPECT_NE(Log().find("Successfully downloaded kelpover.xml."), std::string::npos) << Log();

    HoldMutex("QorUpdMutex");
    fs::remove(m_root / "updater.log");
    Updater({"-url:" + m_peer->Url("/update")});
    EXPECT_EQ(Log().find("kelpover.xml"), std::string::npos) << Log();
}

TEST_F(UpdaterProgramTest, VersionBoxShowsTheProgramsOwnRecord)
{
    ASSERT_TRUE(SetFileVersion(m_program / "kelpoupd", "4.5.6.7"));
    testsupport::WriteFile(PlatformRoot() / "msgbox.answers", "OK\n");
    Updater({"-version"});
    const std::string log = testsupport::ReadFile(PlatformRoot() / "msgbox.log");
    EXPECT_NE(log.find("KelpoUpd Version: 4,5,6,7"), std::string::npos) << log;
}

TEST_F(UpdaterProgramTest, NoPrivateTemporaryFolderNoRun)
{
    ASSERT_TRUE(ServeFeed());
    testsupport::WriteFile(XdgCacheHome() / "KelpoUpd", "a file in the way");
    Updater({"-check", "-url:" + m_peer->Url("/update")});
    EXPECT_NE(Log().find("ERR! Error: the private temporary folder"), std::string::npos) << Log();
    EXPECT_EQ(m_peer->AccessLog().find("kelpover.xml"), std::string::npos);
}

TEST_F(UpdaterProgramTest, DownloadResultsOfTheFaults)
{
    m_peer->AddServerConfig("    location = /to-plain { return 302 http://127.0.0.1:1/x; }");
    ASSERT_TRUE(m_peer->Start()) << m_peer->LastError();
    testsupport::WriteFile(m_peer->Www() / "file.bin", "body");
    const auto local = m_root / "local";

    // Not trusted yet: the certificate check stays on.
    EXPECT_NE(DownloadFile(m_peer->Url("/file.bin"), local), "YES");
    m_peer->TrustCaInPlatform();
    EXPECT_EQ(DownloadFile(m_peer->Url("/file.bin"), local), "YES");
    EXPECT_EQ(testsupport::ReadFile(local), "body");

    EXPECT_EQ(DownloadFile(m_peer->Url("/missing"), local), "Remotefile konnte nicht geöffnet werden. Fehler 404.");
    EXPECT_NE(testsupport::ReadFile(local).find("404"), std::string::npos);  // the error page stays
    EXPECT_EQ(DownloadFile(m_peer->Url("/file.bin"), m_root / "no folder" / "x"),
              "Datei konnte nicht geschrieben werden!");
    // Named beyond anything that could be installed: refused before a byte is kept.
    const auto huge = m_peer->Www() / "huge.bin";
    testsupport::WriteFile(huge, "");
    std::filesystem::resize_file(huge, CMyZip::kMaxPlainBytes + 1);
    testsupport::WriteFile(local, "kept");
    EXPECT_EQ(DownloadFile(m_peer->Url("/huge.bin"), local), "Remotefile ist zu groß.");
    EXPECT_EQ(testsupport::ReadFile(local), "kept");
    EXPECT_NE(DownloadFile(m_peer->Url("/to-plain"), local), "YES");
    // Plain HTTP is never spoken, even to a server that only has it.
    EXPECT_NE(DownloadFile(m_peer->PlainUrl("/file.bin"), local), "YES");
}
