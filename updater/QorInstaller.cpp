#include "updater/QorInstaller.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Messages.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "updater/BatchScripts.h"
#include "updater/DetachedWorker.h"
#include "updater/Download.h"
#include "updater/LangStrings.h"
#include "updater/MyZip.h"
#include "updater/ProcessAPI.h"
#include "updater/QorUpdApp.h"
#include "updater/RegCheck.h"
#include "updater/ShellLinks.h"
#include "updater/UpdaterLog.h"
#include "updater/WorkerMessages.h"

namespace fs = std::filesystem;

namespace {

std::atomic<int> ThreadStage_ReadyCode{-1};
std::atomic<bool> g_waitingForReadyCode{false};

constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{11CA6E01-3992-4115-AB6E-D325552C166D}";

std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

bool IsAgentName(const std::string& name)
{
    return strcasecmp(name.c_str(), "QORAGENT_EXE_NAME") == 0 || strcasecmp(name.c_str(), "QORAGENT_DLL_NAME") == 0;
}

// Copies to a new name beside the target and renames it into place: a
// running program or a loaded library keeps its old file, never a file
// rewritten under it.
bool CopyIntoPlace(const fs::path& source, const fs::path& target)
{
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + ".kelpo-new");
    std::error_code ec;
    fs::remove(temporary, ec);
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0)
        return false;
    struct stat sourceStat {};
    ::fstat(in, &sourceStat);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           (sourceStat.st_mode & 0777) | 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || ::write(out, buffer, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // The unpacked file carries no execute bit of its own: a program or
    // library keeps the one of the file it replaces.
    struct stat targetStat {};
    if (ok && ::stat(target.c_str(), &targetStat) == 0)
        ::fchmod(out, targetStat.st_mode & 07777);
    else if (ok)
        ::fchmod(out, 0755);
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    fs::remove(temporary, ec);
    return false;
}

bool SetModificationTime(const fs::path& file, int64_t time)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time);
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

void DeleteKeyWhenEmpty(const std::string& keyPath)
{
    platform::HKEY key = CReg::OpenKey(platform::HKEY_LOCAL_MACHINE, keyPath, platform::KEY_READ);
    if (!key)
        return;
    uint32_t subKeys = 0, values = 0;
    const bool empty = platform::RegQueryInfoKey(key, &subKeys, nullptr, &values, nullptr, nullptr) ==
                           platform::ERROR_SUCCESS &&
                       subKeys == 0 && values == 0;
    platform::RegCloseKey(key);
    if (empty)
        platform::RegDeleteKey(platform::HKEY_LOCAL_MACHINE, keyPath);
}

// A file that cannot be read digests as no bytes, so it fails like any other
// wrong download.
bool CheckDownloadMd5(const std::string& path, const std::string& md5)
{
    return UpdaterMd5Text(platform::ReadWholeFile(path).value_or(std::string())) == md5;
}

}  // namespace

CInstallStringParser::CInstallStringParser(std::string path, std::string command)
    : m_path(std::move(path)), m_command(std::move(command))
{
}

std::string CInstallStringParser::GetCommand() const
{
    const size_t slash = m_path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    std::string command = ReplaceFirst(m_command, "%P%", "\"" + m_path + "\"");
    return ReplaceFirst(command, "%N%", "\"" + name + "\"");
}

struct CQorInstaller::State {
    std::atomic<bool> running{true};
    std::atomic<bool> registerUninstaller{true};
    std::vector<CUpdateFile> updates;
    bool haveList = false;
    platform::HWND view{};
    InstallRunSettings settings;
    std::string updaterFolder;
    std::string hklmKey;
    std::string hkcuKey;
    std::string uninstallerName;
    std::string statusText;
    bool batch = false;
    // Components whose new file did not reach its place: they keep their old
    // record, command and links, and the run reports failure.
    std::set<std::string> failedCopies;

    WorkerEnd end;

    void Run();
    bool Stage_Download();
    bool Stage_Decompress();
    bool Stage_Unregister();
    bool Stage_RemoveObsolete();
    bool Stage_Copy();
    bool Stage_Register();
    bool Stage_Links();
    bool Stage_RemoveTmps();
    bool Stage_QueuedCopy();
    void RegisterUninstaller();
    int WaitForReadyCode();

    // Posted as a copy: the view may be waiting for this thread to end and
    // cannot be asked to answer a send.
    void Status(const std::string& text)
    {
        statusText = text;
        platform::PostMessageCopy(view, UWM_SETSTATUSTEXT, 0, statusText);
    }
    void StageStatus(int textId, const CUpdateFile& component)
    {
        Status(LoadLangString(textId, settings.language) + " " + component.GetName());
    }
    void Step() { platform::PostMessage(view, UWM_STEPPROGRESS, 0, 0); }
    void End(int result, int batchFlag) { platform::PostMessage(view, UWM_ENDOFTHREAD, result, batchFlag); }
    fs::path Temp(const std::string& name) const { return settings.tempFolder / name; }
};

CQorInstaller::CQorInstaller(std::string updaterFolder, std::string hklmKey, std::string hkcuKey,
                             std::string uninstallerName)
    : m_state(std::make_shared<State>())
{
    m_state->updaterFolder = std::move(updaterFolder);
    m_state->hklmKey = std::move(hklmKey);
    m_state->hkcuKey = std::move(hkcuKey);
    m_state->uninstallerName = std::move(uninstallerName);
    ThreadStage_ReadyCode = -1;
}

CQorInstaller::~CQorInstaller() { KillInstallThread(); }

void CQorInstaller::SetViewWindow(platform::HWND view)
{
    if (!m_started)
        m_state->view = view;
}

void CQorInstaller::SetUpdateList(const std::vector<CUpdateFile>& updates)
{
    if (m_started)
        return;
    m_state->updates = updates;
    m_state->haveList = true;
}

void CQorInstaller::SetRunSettings(const InstallRunSettings& settings)
{
    if (!m_started)
        m_state->settings = settings;
}

void CQorInstaller::SetRegisterUninstaller(bool on) { m_state->registerUninstaller = on; }

bool CQorInstaller::IsRunning() const { return m_state->running; }

void CQorInstaller::SetReadyCode(int code) { ThreadStage_ReadyCode = code; }
int CQorInstaller::GetReadyCode() { return ThreadStage_ReadyCode; }
bool CQorInstaller::IsWaitingForReadyCode() { return g_waitingForReadyCode; }

bool CQorInstaller::StartInstallThread()
{
    if (m_started)
        return false;
    m_started = true;
    RunDetached(m_state);
    return true;
}

void CQorInstaller::KillInstallThread()
{
    LogLine(LOG_INFO, "KillInstallThread ...");
    if (m_state->running.exchange(false) && m_started)
        m_state->end.WaitFor(5000);
    LogLine(LOG_INFO, "KillInstallThread done.");
}

int CQorInstaller::State::WaitForReadyCode()
{
    for (int i = 0; i < 300; ++i) {
        platform::clock::Sleep(100);
        const int code = ThreadStage_ReadyCode;
        if (code != -1)
            return code;
        if (!running)
            break;
    }
    // Given up: an answer that comes later must not act any more.
    g_waitingForReadyCode = false;
    int expected = -1;
    ThreadStage_ReadyCode.compare_exchange_strong(expected, 0);
    return expected == -1 ? -1 : expected;
}

void CQorInstaller::State::Run()
{
    if (!Stage_Download()) {
        End(0, 0);
        return;
    }
    LogLine(LOG_INFO, "ThreadStage_Download done.");
    Status(LoadLangString(2027, settings.language));
    // The answer may come at once: the code is reset before the request goes out.
    ThreadStage_ReadyCode = -1;
    g_waitingForReadyCode = true;
    platform::PostMessage(view, UWM_CLOSEAPPS, 0, 0);
    const int answer = WaitForReadyCode();
    g_waitingForReadyCode = false;
    if (answer != 1) {
        LogLine(LOG_ERR, "ThreadStage_ReadyCode = %d", answer);
        End(0, 0);
        return;
    }
    LogLine(LOG_INFO, "ThreadStage_ReadyCode = %d", answer);

    struct Stage {
        bool (State::*run)();
        const char* done;
    };
    static const Stage stages[] = {
        {&State::Stage_Decompress, "ThreadStage_Decompress done."},
        {&State::Stage_Unregister, "ThreadStage_Unregister done."},
        {&State::Stage_RemoveObsolete, "ThreadStage_RemoveObsolete done."},
        {&State::Stage_Copy, "ThreadStage_Copy done."},
        {&State::Stage_Register, "ThreadStage_Register done."},
        {&State::Stage_Links, "ThreadStage_Links done."},
        {&State::Stage_RemoveTmps, "ThreadStage_RemoveTmps done."},
        {&State::Stage_QueuedCopy, "ThreadStage_QueuedCopy done."},
    };
    for (const Stage& stage : stages) {
        if (!(this->*stage.run)()) {
            End(0, 0);
            return;
        }
        LogLine(LOG_INFO, "%s", stage.done);
    }
    platform::PostMessageCopy(view, UWM_SETSTATUSTEXT, 0, statusText);
    if (registerUninstaller) {
        RegisterUninstaller();
        LogLine(LOG_INFO, "RegisterUninstaller done.");
    }
    const int result = failedCopies.empty() ? 1 : 0;
    if (!failedCopies.empty())
        LogLine(LOG_ERR, "%zu component(s) could not be copied: the update is incomplete.", failedCopies.size());
    End(result, batch ? 1 : 0);
    LogLine(LOG_INFO, "Posting QuitMessage done. Result: %d, ExecuteBatch: %d", result, batch ? 1 : 0);
}

bool CQorInstaller::State::Stage_Download()
{
    LogLine(LOG_IN, "ThreadStage_Download");
    if (!haveList)
        return false;
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (component.GetObsolete()) {
            Step();
            continue;
        }
        StageStatus(1010, component);
        std::string url = settings.baseUrl;
        if (!component.GetSubpath().empty())
            url += component.GetSubpath() + "/";
        url += component.GetName() + ".gz";
        const fs::path target = Temp(component.GetName() + ".gz");
        const std::string result = DownloadFile(url, target, &running);
        if (strcasecmp(result.c_str(), "YES") != 0) {
            LogLine(LOG_ERR, "ThreadStage_Download: Error while downloading %s, Result:%s", component.GetName().c_str(),
                    result.c_str());
            return false;
        }
        // The digest is checked again on the very bytes that are unpacked;
        // this first check stops a wrong download before anything is closed.
        if (!CheckDownloadMd5(target.string(), component.GetMd5())) {
            LogLine(LOG_ERR, "ThreadStage_Download: Error while downloading %s, Result: ungültiger Hash",
                    component.GetName().c_str());
            return false;
        }
        LogLine(LOG_INFO, "ThreadStage_Download: Sucessfully downloaded %s", component.GetName().c_str());
        Step();
    }
    return true;
}

bool CQorInstaller::State::Stage_Decompress()
{
    LogLine(LOG_IN, "ThreadStage_Decompress");
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (!component.GetObsolete()) {
            StageStatus(1011, component);
            const fs::path packed = Temp(component.GetName() + ".gz");
            CMyZip zip;
            if (!zip.UncompressChecked(packed, component.GetMd5(), Temp(component.GetName())))
                return false;
            LogLine(LOG_INFO, "ThreadStage_Decompress: %s -> %s", packed.c_str(), component.GetName().c_str());
        }
        Step();
    }
    return true;
}

bool CQorInstaller::State::Stage_Unregister()
{
    LogLine(LOG_IN, "ThreadStage_Unregister");
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (!component.GetObsolete()) {
            StageStatus(1012, component);
            std::error_code ec;
            if (fs::exists(component.GetLocalPath(), ec)) {
                CRegCheck records(CQorUpdApp::InstalledRecordKey(hklmKey, component.GetSubpath()));
                RegComponent record;
                record.keyName = component.GetKeyName();
                if (records.Open() && records.GetComponent(record) && !record.uninstall.empty()) {
                    const std::string command =
                        CInstallStringParser(component.GetLocalPath(), component.GetUninstall()).GetCommand();
                    CProcessAPI processes;
                    if (!command.empty() && !processes.ExecuteInstallSubProcess(command))
                        platform::MessageBox(nullptr, LoadLangString(1025, settings.language), "Vorlando",
                                             platform::MB_OK);
                }
            }
        }
        Step();
    }
    return true;
}

bool CQorInstaller::State::Stage_RemoveObsolete()
{
    LogLine(LOG_IN, "ThreadStage_RemoveObsolete");
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (!component.GetObsolete())
            continue;
        const std::string keyPath = CQorUpdApp::InstalledRecordKey(hklmKey, component.GetSubpath());
        CRegCheck records(keyPath);
        RegComponent record;
        record.keyName = component.GetKeyName();
        if (records.Open() && records.GetComponent(record) && !record.path.empty()) {
            if (!record.uninstall.empty()) {
                const std::string command = CInstallStringParser(record.path, record.uninstall).GetCommand();
                CProcessAPI processes;
                if (!processes.ExecuteInstallSubProcess(command))
                    LogLine(LOG_ERR, "Error while executing the following command: %s", command.c_str());
            }
            if (component.GetQueue()) {
                const fs::path script = QueuedScriptPath(settings.tempFolder, component.GetName());
                if (WriteScript(script, QueuedRemoveScript(component.GetLocalPath(), script)))
                    batch = true;
                else
                    LogLine(LOG_ERR, "Error while writing %s", script.c_str());
            } else if (::unlink(record.path.c_str()) != 0) {
                LogLine(LOG_ERR, "Error #%d while removing the obsolete file %s", errno, record.path.c_str());
            }
            records.DeleteComponent(record.keyName);
            records.Close();
            DeleteKeyWhenEmpty(keyPath);
        }
        RemoveComponentLinks(hkcuKey, component.GetName());
    }
    return true;
}

bool CQorInstaller::State::Stage_Copy()
{
    LogLine(LOG_IN, "ThreadStage_Copy");
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (component.GetQueue() || component.GetObsolete()) {
            Step();
            continue;
        }
        StageStatus(1013, component);
        const fs::path source = Temp(component.GetName());
        const fs::path target = component.GetInstalledFile();
        const std::string fileName = component.GetRename().empty() ? component.GetName() : component.GetRename();
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (!CopyIntoPlace(source, target)) {
            LogLine(LOG_ERR, "ThreadStage_Copy: Error #%d while copying %s to %s", errno, source.c_str(),
                    target.c_str());
            failedCopies.insert(component.GetName());
            if (IsAgentName(fileName))
                return false;
            Step();
            continue;
        }
        if (!SetModificationTime(target, component.GetRemoteTime())) {
            LogLine(LOG_ERR, "ThreadStage_Copy: Error while setting the time of %s", target.c_str());
            if (IsAgentName(fileName))
                return false;
        }
        LogLine(LOG_INFO, "ThreadStage_Copy: From %s To %s", source.c_str(), component.GetLocalPath().c_str());
        Step();
    }
    return true;
}

bool CQorInstaller::State::Stage_Register()
{
    LogLine(LOG_IN, "ThreadStage_Register");
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (component.GetObsolete() || failedCopies.count(component.GetName())) {
            Step();
            continue;
        }
        StageStatus(1014, component);
        if (!component.GetQueue() && !component.GetInstall().empty()) {
            const std::string command =
                CInstallStringParser(component.GetLocalPath(), component.GetInstall()).GetCommand();
            CProcessAPI processes;
            if (!command.empty())
                processes.ExecuteInstallSubProcess(command);
        }
        const std::string keyPath = CQorUpdApp::InstalledRecordKey(hklmKey, component.GetSubpath());
        if (platform::HKEY key = CReg::OpenOrCreateKey(platform::HKEY_LOCAL_MACHINE, keyPath)) {
            platform::RegCloseKey(key);
            LogLine(LOG_INFO, "ThreadStage_Register: Success: RegCreateKeyEx: %s", keyPath.c_str());
        } else {
            LogLine(LOG_INFO, "ThreadStage_Register: Failed: RegCreateKeyEx: %s", keyPath.c_str());
        }
        RegComponent record;
        record.keyName = component.GetKeyName();
        record.path = component.GetInstalledFile();
        record.version = component.GetRemoteVersion();
        record.uninstall = component.GetUninstall();
        record.date = std::to_string(static_cast<int>(component.GetRemoteTime()));
        CRegCheck records(keyPath);
        if (!record.keyName.empty() && !record.path.empty() && !record.version.empty()) {
            if (records.Open() && records.AddComponent(record)) {
                LogLine(LOG_INFO, "ThreadStage_Register: Success: regCheck.AddComponent: %s", record.keyName.c_str());
            } else {
                LogLine(LOG_ERR, "ThreadStage_Register: Failed: regCheck.AddComponent: %s", record.keyName.c_str());
                LogLine(LOG_INFO, "Ver: %s, Path: %s", record.version.c_str(), component.GetLocalPath().c_str());
            }
        }
        Step();
    }
    return true;
}

bool CQorInstaller::State::Stage_Links()
{
    LogLine(LOG_IN, "ThreadStage_Links");
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (!component.GetObsolete() && !failedCopies.count(component.GetName())) {
            StageStatus(1015, component);
            CreateComponentLinks(component, hkcuKey);
        }
        Step();
    }
    return true;
}

bool CQorInstaller::State::Stage_RemoveTmps()
{
    LogLine(LOG_IN, "ThreadStage_RemoveTmps");
    Status(LoadLangString(1016, settings.language));
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (!component.GetObsolete()) {
            std::error_code ec;
            const fs::path packed = Temp(component.GetName() + ".gz");
            fs::remove(packed, ec);
            LogLine(LOG_INFO, "ThreadStage_RemoveTmps: file removed: %s", packed.c_str());
            if (!component.GetQueue()) {
                const fs::path plain = Temp(component.GetName());
                fs::remove(plain, ec);
                LogLine(LOG_INFO, "ThreadStage_RemoveTmps: file removed: %s", plain.c_str());
            }
        }
        Step();
    }
    return true;
}

bool CQorInstaller::State::Stage_QueuedCopy()
{
    LogLine(LOG_IN, "ThreadStage_QueuedCopy");
    for (const CUpdateFile& component : updates) {
        if (!running)
            return false;
        if (!component.GetQueue() || component.GetObsolete())
            continue;
        const fs::path plain = Temp(component.GetName());
        const fs::path script = QueuedScriptPath(settings.tempFolder, component.GetName());
        // The new file takes the place of the old one as it is moved: it
        // needs the old file's mode (a program stays executable).
        struct stat old {};
        ::chmod(plain.c_str(), ::stat(component.GetInstalledFile().c_str(), &old) == 0 ? (old.st_mode & 07777) : 0755);
        if (!WriteScript(script, QueuedCopyScript(component.GetInstalledFile(), plain, script))) {
            LogLine(LOG_ERR, "Error while writing %s", script.c_str());
            continue;
        }
        batch = true;
        LogLine(LOG_INFO, "ThreadStage_QueueCopy: file queued: %s", plain.c_str());
    }
    return true;
}

void CQorInstaller::State::RegisterUninstaller()
{
    const std::string display = uninstallerName + " " + settings.versionAttribute;
    const std::string command = UninstallString(updaterFolder);
    if (CReg::WriteString(platform::HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", display) &&
        CReg::WriteString(platform::HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", command))
        LogLine(LOG_INFO, "Registering Uninstaller: %s", command.c_str());
    else
        LogLine(LOG_ERR, "Failed Registering Uninstaller!");
}
