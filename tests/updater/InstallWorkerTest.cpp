// The install worker on its own thread against a loopback HTTPS feed, with a
// view of the test's that records the worker's messages and answers (or
// ignores) its request to close programs.
#include <zlib.h>
#include <dlfcn.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/MessageTarget.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/TestRoot.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/ClosePrograms.h"
#include "updater/MyZip.h"
#include "updater/QorInstaller.h"
#include "updater/RegCheck.h"
#include "updater/UpdaterLog.h"
#include "updater/WorkerMessages.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr const char* kHklm = "SOFTWARE\\Xaldo\\Vorlando";
constexpr const char* kHkcu = "SOFTWARE\\Xaldo\\Vorlando";

std::string Gzip(const std::string& bytes, const fs::path& file)
{
    gzFile out = gzopen(file.c_str(), "wb");
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
    return testsupport::ReadFile(file);
}

// The view: records what the worker says; answers UWM_CLOSEAPPS when told to.
class View : public MessageTarget {
public:
    int answer = 1;  // 0: no answer
    bool ended = false;
    int result = -1;
    int batch = -1;
    int steps = 0;
    std::vector<std::string> statuses;

    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == UWM_CLOSEAPPS && answer)
            CQorInstaller::SetReadyCode(answer);
        else if (msg == UWM_CLOSEAPPS)
            clock::SetTimeScaleForTest(0.01);  // the thirty seconds without answer, in program time
        else if (msg == UWM_STEPPROGRESS)
            ++steps;
        else if (msg == UWM_SETSTATUSTEXT && lParam)
            statuses.emplace_back(reinterpret_cast<const char*>(lParam));
        else if (msg == UWM_ENDOFTHREAD) {
            ended = true;
            result = static_cast<int>(wParam);
            batch = static_cast<int>(lParam);
        }
        return msg == UWM_CLOSEAPPS ? 1 : 0;
    }
    bool PumpUntilEnd(int realMs = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (!ended && std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessage(&msg, HWND{}, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ended;
    }
};

class InstallWorkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_target = m_root / "program";
        m_temp = m_root / "run";
        fs::create_directories(m_target);
        fs::create_directories(m_temp);
        m_peer = std::make_unique<testsupport::NginxPeer>(m_root / "nginx");
        ASSERT_TRUE(m_peer->Start()) << m_peer->LastError();
        m_peer->TrustCaInPlatform();
        UpdaterLog::Instance().Clear();
    }
    void TearDown() override { clock::SetTimeScaleForTest(1.0); }

    // A module on the server and its catalogue record.
    CUpdateFile Module(const std::string& name, const std::string& bytes, const std::string& version = "2,0,0,0")
    {
        fs::create_directories(m_peer->Www() / "update");
        const std::string packed = Gzip(bytes, m_peer->Www() / "update" / (name + ".gz"));
        CUpdateFile module;
        module.SetName(name);
        module.SetPath(m_target.string());
        module.SetRemoteVersion(version);
        module.SetMd5(UpdaterMd5Text(packed));
        module.SetFileSize(static_cast<int32_t>(packed.size()));
        module.SetRemoteTime(1798300000);
        return module;
    }
    View& Run(const std::vector<CUpdateFile>& updates)
    {
        CQorInstaller installer((m_root / "updater").string(), kHklm, kHkcu, "Xaldo Vorlando AutoUpdate");
        InstallRunSettings settings;
        settings.tempFolder = m_temp;
        settings.baseUrl = m_peer->Url("/update/");
        settings.versionAttribute = "2.0.0.0";
        installer.SetViewWindow(m_view.GetSafeHwnd());
        installer.SetUpdateList(updates);
        installer.SetRunSettings(settings);
        EXPECT_TRUE(installer.StartInstallThread());
        EXPECT_TRUE(m_view.PumpUntilEnd());
        installer.KillInstallThread();
        return m_view;
    }
    static std::string Recorded(const std::string& keyName)
    {
        CRegCheck records(kHklm);
        RegComponent record;
        record.keyName = keyName;
        return records.Open() && records.GetComponent(record) ? record.version : "";
    }
    static std::string Log()
    {
        std::string text;
        for (const std::string& line : UpdaterLog::Instance().Lines())
            text += line + "\n";
        return text;
    }

    fs::path m_root, m_target, m_temp;
    std::unique_ptr<testsupport::NginxPeer> m_peer;
    View m_view;
};

}  // namespace

TEST(InstallStringParser, ReplacesTheFirstPlaceholdersOnly)
{
    struct Case {
        const char* command;
        const char* expected;
    } cases[] = {
        {"regsvr32 /s %P%", "regsvr32 /s \"/opt/v/lib.so\""},
        {"%P% %P%", "\"/opt/v/lib.so\" %P%"},
        {"run %N% from %P%", "run \"lib.so\" from \"/opt/v/lib.so\""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CInstallStringParser("/opt/v/lib.so", c.command).GetCommand(), c.expected) << c.command;
}

TEST_F(InstallWorkerTest, InstallsRecordsAndQueuesWhatIsInUse)
{
    testsupport::WriteFile(m_target / "tool", "old tool");
    CUpdateFile tool = Module("tool", "new tool");
    CUpdateFile self = Module("selfupd", "new updater");
    self.SetQueue(true);
    testsupport::WriteFile(m_target / "selfupd", "old updater");

    View& view = Run({tool, self});
    EXPECT_EQ(view.result, 1) << Log();
    EXPECT_EQ(view.batch, 1);
    EXPECT_EQ(view.steps, 2 * 7);
    EXPECT_EQ(testsupport::ReadFile(m_target / "tool"), "new tool");
    EXPECT_EQ(fs::last_write_time(m_target / "tool").time_since_epoch().count() != 0, true);
    // The file in use waits for its script; its record is written already.
    EXPECT_EQ(testsupport::ReadFile(m_target / "selfupd"), "old updater");
    EXPECT_EQ(testsupport::ReadFile(m_temp / "selfupd"), "new updater");
    EXPECT_TRUE(fs::exists(m_temp / "_selfupd.sh"));
    EXPECT_FALSE(fs::exists(m_temp / "tool"));
    EXPECT_EQ(Recorded("tool"), "2,0,0,0");
    EXPECT_EQ(Recorded("selfupd"), "2,0,0,0");
    // No temporary name is left beside the installed file.
    for (const auto& entry : fs::directory_iterator(m_target))
        EXPECT_EQ(entry.path().filename().string().find(".kelpo-new"), std::string::npos);
    EXPECT_NE(CReg::ReadString(HKEY_LOCAL_MACHINE,
                               "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                               "{11CA6E01-3992-4115-AB6E-D325552C166D}",
                               "DisplayName"),
              "");
}

// The download, the digest and the close handshake each stop the run
// before any file is touched.
TEST_F(InstallWorkerTest, FaultsBeforeTheCopyLeaveTheOldFiles)
{
    struct Case {
        const char* name;
        std::function<void(CUpdateFile&, View&)> spoil;
        const char* logged;
    } cases[] = {
        {"wrong digest", [](CUpdateFile& m, View&) { m.SetMd5("0123456789abcdef"); }, "ungültiger Hash"},
        {"missing module", [](CUpdateFile& m, View&) { m.SetName("absent"); }, "Error while downloading absent"},
        {"no answer", [](CUpdateFile&, View& v) { v.answer = 0; }, "ThreadStage_ReadyCode = -1"},
        {"cancelled", [](CUpdateFile&, View& v) { v.answer = 2; }, "ThreadStage_ReadyCode = 2"},
    };
    for (const Case& c : cases) {
        clock::SetTimeScaleForTest(1.0);
        UpdaterLog::Instance().Clear();
        m_view.ended = false;
        m_view.answer = 1;
        testsupport::WriteFile(m_target / "tool", "old tool");
        CUpdateFile tool = Module("tool", "new tool");
        c.spoil(tool, m_view);
        View& view = Run({tool});
        EXPECT_EQ(view.result, 0) << c.name;
        EXPECT_EQ(testsupport::ReadFile(m_target / "tool"), "old tool") << c.name;
        EXPECT_EQ(Recorded("tool"), "") << c.name;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << "\n" << Log();
    }
}

TEST_F(InstallWorkerTest, AFailedCopyIsNeitherRecordedNorReportedAsSuccess)
{
    // A folder where the file belongs: no copy can take its place.
    fs::create_directories(m_target / "blocked" / "inside");
    CUpdateFile blocked = Module("blocked", "new blocked");
    blocked.SetInstall("/bin/touch " + (m_root / "installed-blocked").string());
    CUpdateFile tool = Module("tool", "new tool");

    View& view = Run({blocked, tool});
    EXPECT_EQ(view.result, 0) << Log();
    EXPECT_TRUE(fs::is_directory(m_target / "blocked"));
    EXPECT_EQ(Recorded("blocked"), "");
    EXPECT_FALSE(fs::exists(m_root / "installed-blocked"));
    // The others are installed all the same.
    EXPECT_EQ(testsupport::ReadFile(m_target / "tool"), "new tool");
    EXPECT_EQ(Recorded("tool"), "2,0,0,0");
}

TEST_F(InstallWorkerTest, AnAllObsoleteListRemovesTheFilesAndSucceeds)
{
    testsupport::WriteFile(m_target / "old.so", "obsolete");
    updatertest::CreateMachineKey(kHklm);
    CRegCheck records(kHklm);
    ASSERT_TRUE(records.Open());
    ASSERT_TRUE(records.AddComponent({"old", (m_target / "old.so").string(), "1,0,0,0", "", "1"}));
    records.Close();
    CUpdateFile obsolete;
    obsolete.SetName("old.so");
    obsolete.SetPath(m_target.string());
    obsolete.SetObsolete(true);

    View& view = Run({obsolete});
    EXPECT_EQ(view.result, 1) << Log();
    EXPECT_FALSE(fs::exists(m_target / "old.so"));
    EXPECT_EQ(Recorded("old"), "");
    EXPECT_EQ(m_peer->AccessLog().find(".gz"), std::string::npos);
}

// Only the installed file counts as running: a program of the same name from
// another folder (another installation, another test) is never closed or ended.
TEST(FindRunningComponents, MatchesTheInstalledFileNotJustTheName)
{
    const fs::path root = testsupport::FreshMachine("running");
    const fs::path mine = root / "mine";
    const fs::path other = root / "other";
    fs::create_directories(mine);
    fs::create_directories(other);
    fs::copy_file("/bin/sleep", mine / "sleeper");
    fs::copy_file("/bin/sleep", other / "sleeper");
    HANDLE process = StartProcess({(other / "sleeper").string(), "30"});
    ASSERT_TRUE(process);
    CUpdateFile component;
    component.SetName("sleeper");
    component.SetPath(mine.string());
    std::vector<CUpdateFile> components{component};
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    FindRunningComponents(nullptr, components);
    EXPECT_EQ(components[0].GetPid(), 0u);
    components[0].SetPath(other.string());
    FindRunningComponents(nullptr, components);
    EXPECT_EQ(components[0].GetPid(), GetProcessId(process));
    ::kill(static_cast<pid_t>(GetProcessId(process)), SIGKILL);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
}

// A library loaded by other programs lists them for the user to close, but
// not the updater itself nor the connection service: no window can end
// those, and the box would come back at every Retry.
TEST(FindRunningComponents, ALibraryInUseListsNeitherTheUpdaterNorTheService)
{
    const fs::path root = testsupport::FreshMachine("inuse");
    fs::create_directories(root / "lib");
    // Each library is the very file a process runs or has loaded.
    fs::copy_file("/bin/sleep", root / "rasmand");
    fs::create_hard_link(root / "rasmand", root / "lib" / "libservice.so");
    fs::copy_file("/bin/sleep", root / "sleeper");
    fs::create_hard_link(root / "sleeper", root / "lib" / "libother.so");
    // A copy of a library this process already uses, loaded by this process only.
    Dl_info zlib{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&zlibVersion), &zlib), 0);
    fs::copy_file(zlib.dli_fname, root / "lib" / "libown.so");
    void* own = ::dlopen((root / "lib" / "libown.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(own, nullptr) << ::dlerror();
    HANDLE service = StartProcess({(root / "rasmand").string(), "30"});
    HANDLE other = StartProcess({(root / "sleeper").string(), "30"});
    ASSERT_TRUE(service && other);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<CUpdateFile> components(3);
    const char* names[] = {"libservice.so", "libother.so", "libown.so"};
    for (size_t i = 0; i < components.size(); ++i) {
        components[i].SetName(names[i]);
        components[i].SetPath((root / "lib").string());
    }
    std::vector<std::string> programs;
    FindRunningComponents(&programs, components);
    EXPECT_FALSE(components[0].GetInUse());
    EXPECT_TRUE(components[1].GetInUse());
    EXPECT_FALSE(components[2].GetInUse());
    EXPECT_EQ(programs, std::vector<std::string>{"sleeper"});

    for (HANDLE h : {service, other}) {
        ::kill(static_cast<pid_t>(GetProcessId(h)), SIGKILL);
        WaitForSingleObject(h, 10000);
        CloseHandle(h);
    }
    ::dlclose(own);
}
