// A whole update as a user lives it: the dialer runs from its program folder,
// the update server (nginx on loopback) offers a newer build, the updater
// closes the dialer through its window, replaces the files and reports.
#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/KelpoConfig.h"
#include "foundation/Settings.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcut.h"
#include "platform/WindowFinder.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/FileVersionInfo.h"
#include "updater/MyZip.h"
#include "updater/ProcessAPI.h"
#include "updater/RegCheck.h"
#include "updater/ShellLinks.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr const char* kNewVersion = "9.8.7.6";
constexpr const char* kNewFileVersion = "9,8,7,6";

std::string VersionOf(const fs::path& file)
{
    CFileVersionInfo info;
    return info.Open(file) ? info.GetString("FileVersion") : std::string();
}

bool WaitFor(const std::function<bool()>& done, int realMs = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The process's CPU time in clock ticks (utime + stime of /proc/PID/stat).
long long CpuTicks(DWORD pid)
{
    const std::string stat = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

// A program that has started up and waits for its user: its CPU time stands
// still for half a second (on a loaded machine a dialer may need a while).
void WaitUntilIdle(DWORD pid)
{
    long long last = -2;
    for (int i = 0; i < 40; ++i) {
        const long long now = CpuTicks(pid);
        if (now == last)
            return;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

bool Ended(HANDLE process)
{
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
}

class UpdaterInstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int machines = 0;
        m_root = testsupport::FreshMachine("upd" + std::to_string(++machines));
        // Real time: the worker's thirty seconds for closing the programs
        // are what a dialer on a loaded machine needs to end.
        ::unsetenv("PLATFORM_TIME_SCALE");
        // A dialer whose window is gone must not linger in the leak check at
        // its exit: the updater counts it as running until its process ends.
        const char* asan = std::getenv("ASAN_OPTIONS");
        m_asanOptions = asan ? asan : "";
        ::setenv("ASAN_OPTIONS", (m_asanOptions + ":detect_leaks=0").c_str(), 1);
        m_program = m_root / "program";
        fs::create_directories(m_program);
        // The deliverables are copies (they are replaced, and find their
        // folder through their own file); everything else is linked.
        for (const fs::path& file : testsupport::BuiltProgramFiles()) {
            if (file.has_parent_path())
                continue;
            const fs::path source = fs::path(PROGRAM_DIR) / file;
            const std::string name = file.string();
            if (name == "vorlando" || name == "kelpoupd" || name == "libbrindl.so")
                fs::copy_file(source, m_program / name);
            else if (name.rfind("lib", 0) != 0 || name.find(".so") == std::string::npos)
                fs::create_symlink(source, m_program / name);
        }
        for (const char* lib : {"libplatform.so", "libplatform_gui.so", "libplatform_internet.so",
                                "libplatform_curl.so", "libonline_pop.so", "librasapi32.so", "libbrindlcomm.so"}) {
            if (fs::exists(fs::path(PROGRAM_DIR) / lib) && !fs::exists(m_program / lib))
                fs::create_symlink(fs::path(PROGRAM_DIR) / lib, m_program / lib);
        }
        platform::SetProgramFolder(m_program);
        KelpoConfig config;
        config.LoadConfig("config.dat");
        m_title = config.GetAppTitle();
        m_hklm = config.GetRegHKLM();
        CSettings settings;
        settings.SetDefaultDFUDeviceTyp("modem");
        settings.SetDefaultDFUDeviceName("Standardmodem");
        settings.SetProviderCheck(0);
        settings.SetAutomatic("0");
        m_peer = std::make_unique<testsupport::NginxPeer>(m_root / "nginx");
    }
    void TearDown() override
    {
        for (pid_t pid : m_strays) {
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == m_program / "vorlando")
                ::kill(pid, SIGKILL);
        }
        for (HANDLE h : m_processes) {
            if (!Ended(h))
                ::kill(static_cast<pid_t>(GetProcessId(h)), SIGKILL);
            WaitForSingleObject(h, 10000);
            CloseHandle(h);
        }
        ::unsetenv("PLATFORM_TIME_SCALE");
        ::setenv("ASAN_OPTIONS", m_asanOptions.c_str(), 1);
    }
    // The feed of the same build stamped with a higher version.
    bool ServeNewerFeed()
    {
        if (!m_peer->Start()) {
            ADD_FAILURE() << m_peer->LastError();
            return false;
        }
        m_peer->TrustCaInPlatform();
        return MakeFeed(kNewVersion);
    }
    // The feed of the three deliverables only: the libraries they load stay
    // as they are (and packing them would only cost time). No test starts
    // the feed's dialer, and a sanitized dialer is over 100 MB: packing,
    // fetching and unpacking it took most of a test's time, on a loaded
    // machine more than a test may take. The feed's dialer is the dialing
    // library under its name, with the same version record.
    bool MakeFeed(const std::string& version, const std::vector<std::string>& extra = {})
    {
        const fs::path source = m_root / "feed-source";
        fs::create_directories(source);
        for (const char* name : {"vorlando", "kelpoupd", "libbrindl.so"}) {
            const fs::path from = m_program / (name == std::string("vorlando") ? "libbrindl.so" : name);
            if (fs::exists(from))
                fs::copy_file(from, source / name, fs::copy_options::overwrite_existing);
        }
        std::vector<std::string> args{"mkupdatefeed"};
        if (!version.empty())
            args.insert(args.end(), {"--version", version});
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {source.string(), (m_peer->Www() / "update").string()});
        const auto made = testsupport::RunProgram(args);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return made.exitCode == 0;
    }
    HANDLE Start(std::vector<std::string> args)
    {
        HANDLE h = StartProcess(args);
        if (h)
            m_processes.push_back(h);
        return h;
    }
    HANDLE StartUpdater(std::vector<std::string> args)
    {
        args.insert(args.begin(), (m_program / "kelpoupd").string());
        args.push_back("-url:" + m_peer->Url("/update"));
        args.push_back("-log:" + (m_root / "updater.log").string());
        return Start(args);
    }
    std::string Log() const
    {
        return fs::exists(m_root / "updater.log") ? testsupport::ReadFile(m_root / "updater.log") : "";
    }
    std::string RecordedVersion(const std::string& keyName) const
    {
        CRegCheck records(m_hklm);
        RegComponent record;
        record.keyName = keyName;
        return records.Open() && records.GetComponent(record) ? record.version : "";
    }
    static std::string UninstallString()
    {
        return CReg::ReadString(HKEY_LOCAL_MACHINE,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                "{11CA6E01-3992-4115-AB6E-D325552C166D}",
                                "UninstallString");
    }
    // "kelpoupd -r", answered Yes, to its end: the shortcut records' key
    // below HKEY_CURRENT_USER goes last, just before the worker reports;
    // then the user closes the report.
    void Uninstall(const std::string& recordKey)
    {
        testsupport::WriteFile(PlatformRoot() / "msgbox.answers", "YES\n");
        HANDLE updater = Start({(m_program / "kelpoupd").string(), "-r", "-log:" + (m_root / "updater.log").string()});
        ASSERT_TRUE(WaitFor([&] {
            platform::HKEY key = CReg::OpenKey(HKEY_CURRENT_USER, recordKey, KEY_READ);
            if (key)
                RegCloseKey(key);
            return !key || Ended(updater);
        })) << Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        HWND window{};
        ASSERT_TRUE(WaitFor([&] { return (window = FindWindow(nullptr, "Vorlando Uninstaller")) != HWND{}; }));
        ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0));
        ASSERT_TRUE(WaitFor([&] { return Ended(updater); }));
    }
    // The updater's window with the finished run: closed as the user does.
    void CloseUpdaterWindow(HANDLE updater)
    {
        const std::string caption = "Vorlando Updater (" + m_title + " AutoUpdate " + kNewVersion + ")";
        HWND window{};
        ASSERT_TRUE(WaitFor([&] { return (window = FindWindow(nullptr, caption.c_str())) != HWND{} || Ended(updater); }));
        ASSERT_FALSE(Ended(updater)) << Log();
        // The report follows the last step at once; the user reads it first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0));
    }

    fs::path m_root, m_program;
    std::string m_title, m_hklm, m_asanOptions;
    std::unique_ptr<testsupport::NginxPeer> m_peer;
    std::vector<HANDLE> m_processes;
    // Started by the updater, not by the test.
    std::vector<pid_t> m_strays;
};

}  // namespace

TEST_F(UpdaterInstallTest, AutoUpdateClosesTheDialerAndReplacesItsFiles)
{
    ASSERT_TRUE(ServeNewerFeed());
    const std::string oldVersion = VersionOf(m_program / "vorlando");
    ASSERT_FALSE(oldVersion.empty());
    ASSERT_NE(oldVersion, kNewFileVersion);

    HANDLE dialer = Start({(m_program / "vorlando").string()});
    ASSERT_TRUE(dialer);
    ASSERT_TRUE(WaitFor([&] { return FindWindow(nullptr, m_title.c_str()) != HWND{}; }));
    WaitUntilIdle(GetProcessId(dialer));

    // Should the dialer still be ending when the attempts are used up, the
    // user presses Retry.
    testsupport::WriteFile(PlatformRoot() / "msgbox.answers", "RETRY\nRETRY\nRETRY\n");
    HANDLE updater = StartUpdater({"-auto"});
    ASSERT_TRUE(updater);
    // The dialer goes through its window (the quiet close), not by force.
    ASSERT_TRUE(WaitFor([&] { return Ended(dialer); })) << Log();
    DWORD dialerExit = 0;
    GetExitCodeProcess(dialer, &dialerExit);
    EXPECT_LT(dialerExit, 128u);

    // The uninstaller entry is the worker's last step before it reports.
    EXPECT_TRUE(WaitFor([&] { return !UninstallString().empty(); }));
    EXPECT_EQ(VersionOf(m_program / "vorlando"), kNewFileVersion);
    CloseUpdaterWindow(updater);
    ASSERT_TRUE(WaitFor([&] { return Ended(updater); }));

    const std::string log = Log();
    EXPECT_NE(log.find("UWM_ENDOFTHREAD received. Thread returned 1."), std::string::npos) << log;
    EXPECT_NE(log.find("ThreadStage_QueuedCopy done."), std::string::npos) << log;
    EXPECT_NE(log.find("SendCloseToRunningProcesses(sFileName: vorlando)"), std::string::npos) << log;
    EXPECT_EQ(VersionOf(m_program / "libbrindl.so"), kNewFileVersion);
    EXPECT_EQ(RecordedVersion("vorlando"), kNewFileVersion);
    EXPECT_EQ(RecordedVersion("libbrindl"), kNewFileVersion);
    EXPECT_EQ(RecordedVersion("kelpoupd"), kNewFileVersion);
    // The replaced program can still be started.
    EXPECT_EQ(fs::status(m_program / "vorlando").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // The updater itself is replaced by its script once it has ended.
    EXPECT_TRUE(WaitFor([&] { return VersionOf(m_program / "kelpoupd") == kNewFileVersion; }, 30000));
    EXPECT_NE(UninstallString().find("kelpoupd\" /r"), std::string::npos);
}

TEST_F(UpdaterInstallTest, SilentModeInstallsWithoutAWindowAndExitsWithItsResult)
{
    ASSERT_TRUE(ServeNewerFeed());
    HANDLE updater = StartUpdater({"-q"});
    ASSERT_TRUE(updater);
    ASSERT_TRUE(WaitFor([&] { return Ended(updater); }));
    DWORD exitCode = 0;
    GetExitCodeProcess(updater, &exitCode);
    EXPECT_EQ(exitCode, 1u) << Log();
    EXPECT_EQ(VersionOf(m_program / "vorlando"), kNewFileVersion);
    EXPECT_EQ(RecordedVersion("vorlando"), kNewFileVersion);
    // The silent frame writes no uninstaller entry.
    EXPECT_EQ(UninstallString(), "");
    EXPECT_NE(Log().find("UWM_ENDOFTHREAD received. Thread returned 1."), std::string::npos) << Log();
    // Once its script has moved the new updater into place, nothing of the run is left.
    EXPECT_TRUE(WaitFor([&] { return VersionOf(m_program / "kelpoupd") == kNewFileVersion; }, 30000));
    EXPECT_TRUE(WaitFor([&] { return fs::is_empty(XdgCacheHome() / "KelpoUpd"); }, 10000));
}

TEST_F(UpdaterInstallTest, SilentModeWithAWrongDigestKeepsTheOldFilesAndFails)
{
    ASSERT_TRUE(ServeNewerFeed());
    const fs::path feed = m_peer->Www() / "update" / "kelpover.xml";
    std::string xml = testsupport::ReadFile(feed);
    const size_t at = xml.find("md5hash");
    ASSERT_NE(at, std::string::npos);
    xml.insert(xml.find('>', at) + 1, "0");
    testsupport::WriteFile(feed, xml);
    const std::string before = testsupport::ReadFile(m_program / "vorlando");

    HANDLE updater = StartUpdater({"-q"});
    ASSERT_TRUE(WaitFor([&] { return Ended(updater); }));
    DWORD exitCode = 9;
    GetExitCodeProcess(updater, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(testsupport::ReadFile(m_program / "vorlando"), before);
    EXPECT_EQ(RecordedVersion("vorlando"), "");
}

// A module that passes its digest but cannot be unpacked fails the run only
// after the dialer has been closed for it: the old files stay, and the
// dialer that was running is started again, in the window and without it.
TEST_F(UpdaterInstallTest, AFailedInstallationStartsTheClosedDialerAgain)
{
    ASSERT_TRUE(m_peer->Start()) << m_peer->LastError();
    m_peer->TrustCaInPlatform();
    const fs::path update = m_peer->Www() / "update";
    // One feed serves both runs: a failed run changes neither the feed nor
    // the program folder (which is checked).
    ASSERT_TRUE(MakeFeed(kNewVersion, {"--run", "vorlando=cond"}));
    const std::string packed = testsupport::ReadFile(update / "libbrindl.so.gz");
    const std::string cut = packed.substr(0, packed.size() / 2);
    testsupport::WriteFile(update / "libbrindl.so.gz", cut);
    std::string xml = testsupport::ReadFile(update / "kelpover.xml");
    const size_t module = xml.find("<module id=\"libbrindl.so\"");
    ASSERT_NE(module, std::string::npos);
    const size_t digest = xml.find("<md5hash>", module) + 9;
    xml.replace(digest, xml.find('<', digest) - digest, UpdaterMd5Text(cut));
    testsupport::WriteFile(update / "kelpover.xml", xml);
    const std::string before = testsupport::ReadFile(m_program / "vorlando");
    for (const char* mode : {"-auto", "-q"}) {
        SCOPED_TRACE(mode);
        fs::remove(m_root / "updater.log");

        HANDLE dialer = Start({(m_program / "vorlando").string()});
        ASSERT_TRUE(WaitFor([&] { return FindWindow(nullptr, m_title.c_str()) != HWND{}; }));
        WaitUntilIdle(GetProcessId(dialer));
        testsupport::WriteFile(PlatformRoot() / "msgbox.answers", "RETRY\nRETRY\nRETRY\n");
        HANDLE updater = StartUpdater({mode});
        ASSERT_TRUE(WaitFor([&] { return Ended(dialer); })) << Log();

        DWORD again = 0;
        HWND window{};
        ASSERT_TRUE(WaitFor([&] {
            window = FindWindow(nullptr, m_title.c_str());
            again = 0;
            if (window)
                GetWindowThreadProcessId(window, &again);
            return again != 0 && again != GetProcessId(dialer);
        })) << "the closed dialer was not started again\n" << Log();
        m_strays.push_back(static_cast<pid_t>(again));
        EXPECT_EQ(testsupport::ReadFile(m_program / "vorlando"), before);
        if (std::string(mode) == "-auto")
            CloseUpdaterWindow(updater);
        ASSERT_TRUE(WaitFor([&] { return Ended(updater); }));
        PostMessage(window, WM_QUIT_WITHOUT_QUESTION, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return testsupport::ProcessEnded(static_cast<pid_t>(again)); }));
    }
}

TEST_F(UpdaterInstallTest, UninstallRemovesFilesRecordsLinksAndTheEntry)
{
    // An installed product: two components with records, a shortcut and the entry.
    const fs::path installed = m_root / "installed";
    testsupport::WriteFile(installed / "tool", "tool");
    testsupport::WriteFile(installed / "sub" / "libpart.so", "part");
    updatertest::CreateMachineKey(m_hklm);
    updatertest::CreateMachineKey(m_hklm + "\\sub");
    CRegCheck records(m_hklm);
    ASSERT_TRUE(records.Open());
    ASSERT_TRUE(records.AddComponent({"tool", (installed / "tool").string(), "1,0,0,1", "", "1"}));
    records.Close();
    CRegCheck group(m_hklm + "\\sub");
    ASSERT_TRUE(group.Open());
    ASSERT_TRUE(group.AddComponent({"libpart", (installed / "sub" / "libpart.so").string(), "1,0,0,1", "", "1"}));
    group.Close();
    const std::string desktop = GetShellFolder("Desktop");
    ASSERT_FALSE(desktop.empty());
    const std::string link = desktop + "/Tool.lnk";
    fs::create_directories(desktop);
    ASSERT_EQ(CreateShellLink((installed / "tool").string(), link, "", ""), S_OK_RESULT);
    KelpoConfig config;
    config.LoadConfig("config.dat");
    CReg::WriteString(HKEY_CURRENT_USER, config.GetRegHKCU() + "\\KelpoUpd", link, "tool");
    // The last notice shown lives beside the shortcut records; it is no shortcut.
    CReg::WriteUserDword(config.GetRegHKCU() + "\\KelpoUpd", "HintNrLink", 3);
    CReg::WriteString(HKEY_LOCAL_MACHINE,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{11CA6E01-3992-4115-AB6E-D325552C166D}",
                      "UninstallString", "x");

    ASSERT_NO_FATAL_FAILURE(Uninstall(config.GetRegHKCU() + "\\KelpoUpd"));

    EXPECT_NE(Log().find("UWM_ENDOFTHREAD received. Thread returned 1."), std::string::npos) << Log();
    EXPECT_EQ(Log().find(" ERR!"), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(installed / "tool"));
    EXPECT_FALSE(fs::exists(installed / "sub"));
    EXPECT_EQ(RecordedVersion("tool"), "");
    EXPECT_FALSE(ShortcutExists(link));
    EXPECT_EQ(UninstallString(), "");
    EXPECT_EQ(CReg::OpenKey(HKEY_CURRENT_USER, config.GetRegHKCU() + "\\KelpoUpd", KEY_READ), nullptr);
}

// The start-up entries of the product's programs go with them: the dialer's
// autostart shortcut and the resident updater's, which no shortcut record
// names. An entry that starts another program stays.
TEST_F(UpdaterInstallTest, UninstallTakesTheStartupEntriesOfItsProgramsAlong)
{
    updatertest::CreateMachineKey(m_hklm);
    CRegCheck records(m_hklm);
    ASSERT_TRUE(records.Open());
    ASSERT_TRUE(records.AddComponent({"vorlando", (m_program / "vorlando").string(), "1,0,0,1", "", "1"}));
    ASSERT_TRUE(records.AddComponent({"kelpoupd", (m_program / "kelpoupd").string(), "1,0,0,1", "", "1"}));
    records.Close();
    CSettings settings;
    settings.SetAutostart(true);
    const std::string dialerLink = settings.GetAutostartLinkPath();
    ASSERT_TRUE(ShortcutExists(dialerLink));
    const std::string commonStartup = GetShellFolder("Common Startup");
    ASSERT_FALSE(commonStartup.empty());
    const std::string updaterLink = commonStartup + "/Kelpo Updater.lnk";
    ASSERT_EQ(CreateShellLink((m_program / "kelpoupd").string(), updaterLink, "", "-p"), S_OK_RESULT);
    const std::string foreignLink = fs::path(dialerLink).parent_path().string() + "/Editor.lnk";
    ASSERT_EQ(CreateShellLink("/usr/bin/true", foreignLink, "", ""), S_OK_RESULT);
    // The end of the run is told by the shortcut records' key.
    KelpoConfig config;
    config.LoadConfig("config.dat");
    const std::string recordKey = config.GetRegHKCU() + "\\KelpoUpd";
    CReg::WriteUserDword(recordKey, "HintNrLink", 3);

    ASSERT_NO_FATAL_FAILURE(Uninstall(recordKey));

    EXPECT_NE(Log().find("UWM_ENDOFTHREAD received. Thread returned 1."), std::string::npos) << Log();
    EXPECT_FALSE(fs::exists(m_program / "vorlando"));
    EXPECT_FALSE(ShortcutExists(dialerLink));
    EXPECT_FALSE(ShortcutExists(updaterLink));
    EXPECT_TRUE(ShortcutExists(foreignLink));
}

// The resident updater checks at once, then sets its timer: five hours
// after a run with nothing to do, thirty minutes after a declined offer.
TEST_F(UpdaterInstallTest, ResidentModeSchedulesItsNextCheck)
{
    ASSERT_TRUE(m_peer->Start()) << m_peer->LastError();
    m_peer->TrustCaInPlatform();
    ASSERT_TRUE(MakeFeed(""));

    HANDLE resident = StartUpdater({"-p"});
    ASSERT_TRUE(WaitFor([&] { return Log().find("Next check in") != std::string::npos || Ended(resident); })) << Log();
    EXPECT_NE(Log().find("Next check in 18000000 ms."), std::string::npos) << Log();
    ::kill(static_cast<pid_t>(GetProcessId(resident)), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return Ended(resident); }));

    // A newer build on the server; the user closes the offer.
    fs::remove_all(m_peer->Www() / "update");
    ASSERT_TRUE(MakeFeed(kNewVersion));
    fs::remove(m_root / "updater.log");
    resident = StartUpdater({"-p"});
    const std::string caption = "Vorlando Updater (" + m_title + " AutoUpdate " + kNewVersion + ")";
    HWND window{};
    ASSERT_TRUE(WaitFor([&] { return (window = FindWindow(nullptr, caption.c_str())) != HWND{}; }));
    ASSERT_TRUE(PostMessage(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return Log().find("Next check in") != std::string::npos; })) << Log();
    EXPECT_NE(Log().find("Next check in 1800000 ms."), std::string::npos) << Log();
    // The closed offer was its only window: the updater stays in the tray
    // for the next check. (An updater that quit with it ends at once.)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(Ended(resident)) << "the resident updater ended with its offer";
    ::kill(static_cast<pid_t>(GetProcessId(resident)), SIGTERM);
    EXPECT_NE(VersionOf(m_program / "vorlando"), kNewFileVersion);
}
