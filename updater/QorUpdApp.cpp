#include "updater/QorUpdApp.h"

#include <cstdio>
#include <strings.h>
#include <unistd.h>

#include "foundation/Settings.h"
#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/LastError.h"
#include "platform/Messages.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "platform/OsVersion.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "updater/BatchScripts.h"
#include "updater/Download.h"
#include "updater/FileVersionInfo.h"
#include "updater/LangStrings.h"
#include "updater/RegCheck.h"
#include "updater/UpdaterLog.h"

namespace {

constexpr const char* kUpdMutex = "QorUpdMutex";
constexpr const char* kResidentMutex = "QorUpdMutex1";

// The folders on a path, made where missing; an existing file in the way
// sets "file exists" and stops.
void CreatePathFolders(const std::filesystem::path& file)
{
    std::error_code ec;
    const std::filesystem::path folder = file.parent_path();
    if (std::filesystem::is_directory(folder, ec))
        return;
    if (std::filesystem::exists(folder, ec)) {
        platform::SetLastError(platform::ERROR_FILE_EXISTS);
        return;
    }
    std::filesystem::create_directories(folder, ec);
}

}  // namespace

CQorUpdApp::CQorUpdApp(std::vector<std::string> arguments)
{
    m_cmdInfo.Parse(arguments);
}

CQorUpdApp::~CQorUpdApp() { ExitInstance(); }

int CQorUpdApp::ReadOsClass()
{
    const platform::OsVersionInfo version = platform::GetOsVersion();
    if (version.platformId == platform::kPlatformWin32Windows)
        return 1;
    if (version.platformId == platform::kPlatformWin32NT)
        return version.major < 5 ? 2 : 4;
    return 0;
}

void CQorUpdApp::SetBaseUrl(const std::string& url)
{
    std::string base = url;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    m_baseUrl = base + "/";
}

bool CQorUpdApp::TakeMutex(const char* name, platform::HANDLE& handle)
{
    platform::HANDLE mutex = platform::CreateMutex(nullptr, true, name);
    if (!mutex)
        return false;
    if (platform::GetLastError() == platform::ERROR_ALREADY_EXISTS) {
        // Another instance has it: our handle would only keep the name alive
        // after that instance has ended, so it goes at once.
        platform::CloseHandle(mutex);
        return false;
    }
    handle = mutex;
    return true;
}

void CQorUpdApp::CloseUpdMutex()
{
    if (m_updMutex) {
        platform::ReleaseMutex(m_updMutex);
        platform::CloseHandle(m_updMutex);
    }
    m_updMutex = nullptr;
}

bool CQorUpdApp::InitInstance()
{
    LogLine(LOG_IN, "Starting Updater: InitInstance()");
    m_osClass = ReadOsClass();
    if (!m_cmdInfo.m_p) {
        int result = 0;
        return RunUpdate(result) != 0;
    }
    if (!m_cmdInfo.m_check && !TakeMutex(kResidentMutex, m_updMutex1))
        return false;
    return m_views && m_views->CreateResidentDialog(*this);
}

int CQorUpdApp::ExitInstance()
{
    if (!m_keepRunFolder)
        RemoveRunFolder();
    CloseUpdMutex();
    if (m_updMutex1) {
        platform::ReleaseMutex(m_updMutex1);
        platform::CloseHandle(m_updMutex1);
    }
    m_updMutex1 = nullptr;
    return 0;
}

void CQorUpdApp::ReadLanguage()
{
    const uint32_t id =
        CReg::ReadDword(platform::HKEY_CURRENT_USER, m_config.GetRegHKCU() + "\\Settings", "LocalID", 0x10407);
    m_language = static_cast<int>(id & 0x3ff);
}

int CQorUpdApp::RunUpdate(int& result)
{
    result = 0;
    // A resident updater runs again and again: scripts asked for by an
    // earlier installation belong to that run.
    m_queuedBatches = false;
    if (m_cmdInfo.m_component.empty() && !m_cmdInfo.m_check && !m_updMutex && !TakeMutex(kUpdMutex, m_updMutex))
        return 0;
    ReadLanguage();

    if (m_cmdInfo.m_version) {
        CFileVersionInfo info;
        std::string version = info.Open(platform::ExecutableFile()) ? info.GetString("FileVersion") : "";
        char text[128];
        std::snprintf(text, sizeof text, "KelpoUpd Version: %s", version.c_str());
        platform::MessageBox(nullptr, text, "KelpoUpd", platform::MB_OK | platform::MB_ICONINFORMATION);
        return 0;
    }

    std::string appData = GetUserShellFolder("AppData");
    CreatePathFolders(std::filesystem::path(appData) / m_config.GetAppDataPath() / "dummy.txt");

    // The update channel is HTTPS only, whatever the command line or the
    // configuration name.
    SetBaseUrl(ForceHttps(m_cmdInfo.m_url.empty() ? m_config.GetAutoUpdateUrl() : m_cmdInfo.m_url));

    m_keepRunFolder = false;
    m_tempFolder = CreateRunFolder();
    if (m_tempFolder.empty()) {
        const std::filesystem::path base = platform::XdgCacheHome() / "KelpoUpd";
        LogLine(LOG_ERR, "Error: the private temporary folder %s could not be made.", base.c_str());
        WriteLogFile();
        CloseUpdMutex();
        return 0;
    }

    int value = 0;
    if (!m_cmdInfo.m_install)
        RunUninstall(result);
    else
        value = RunInstall(result);
    // A silent frame still installs from the folder (it goes at the end of
    // the program); scripts that run after us still need it and clear it
    // themselves.
    if (value == 0 && !m_keepRunFolder)
        RemoveRunFolder();
    return value;
}

bool CQorUpdApp::RunUninstall(int& result)
{
    LogLine(LOG_INFO, "Starting Uninstaller.");
    const std::string caption = m_config.GetAppTitle() + " AutoUpdate";
    if (platform::MessageBox(nullptr, LoadLangString(1022, m_language), caption,
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES ||
        ReadInstalledComponents() == 0) {
        // Declined, or nothing to remove: the run's log is written all the same.
        WriteLogFile();
        return false;
    }
    std::vector<CUpdateFile> installed = m_catalogue;
    const bool success = m_views && m_views->RunStandardView(*this, false, false, installed, m_catalogue);
    WriteLogFile();
    if (success) {
        LogLine(LOG_INFO, "Last Command: Selfdestruct! Bye ...");
        SelfDestruct();
        result = 1;
    } else {
        result = -1;
    }
    return success;
}

int CQorUpdApp::RunInstall(int& result)
{
    const std::string hklm = m_config.GetRegHKLM();
    if (platform::HKEY key = CReg::OpenKey(platform::HKEY_LOCAL_MACHINE, hklm, platform::KEY_READ)) {
        platform::RegCloseKey(key);
    } else if (platform::HKEY created = CReg::OpenOrCreateKey(platform::HKEY_LOCAL_MACHINE, hklm)) {
        platform::RegCloseKey(created);
        LogLine(LOG_INFO, "Creating Default Registry Path %s", hklm.c_str());
    }

    const std::filesystem::path versionFile = m_tempFolder / "kelpover.xml";
    const std::string downloaded = DownloadFile(m_baseUrl + "kelpover.xml", versionFile);
    LogLine(LOG_INFO, "Result: %s", downloaded.c_str());
    if (strcasecmp(downloaded.c_str(), "YES") != 0) {
        LogLine(LOG_ERR, "Error while downloading the version.xml file. Result:%s", downloaded.c_str());
        WriteLogFile();
        CloseUpdMutex();
        return 0;
    }
    LogLine(LOG_INFO, "Successfully downloaded kelpover.xml.");
    ReadVersionFile(versionFile);
    // Read once: a run folder kept for the scripts of this run must hold
    // nothing else, or the last script cannot take it along.
    std::error_code ec;
    std::filesystem::remove(versionFile, ec);
    ReadLocalVersions();

    if (m_cmdInfo.m_e) {
        LogLine(LOG_INFO, "Starting in Expert-View-Mode.");
        if (m_views)
            m_views->RunExpertView(*this, m_catalogue);
        if (m_queuedBatches)
            ExecuteQueuedBatches();
        WriteLogFile();
        return 0;
    }

    if (!m_cmdInfo.m_component.empty())
        SelectComponent(m_cmdInfo.m_component);
    else
        SelectUpdates();
    if (m_updateList.empty()) {
        WriteLogFile();
        CloseUpdMutex();
        return 0;
    }

    if (m_cmdInfo.m_q) {
        LogLine(LOG_INFO, "Starting in Silent-Mode.");
        if (m_views && m_views->StartSilentFrame(*this, m_updateList))
            return 1;
        WriteLogFile();
        return 0;
    }

    LogLine(LOG_INFO, "Starting in Standard-View-Mode.");
    std::vector<CUpdateFile> installed = m_catalogue;
    if (m_views && m_views->RunStandardView(*this, true, m_cmdInfo.m_auto, installed, m_updateList)) {
        StoreHintNr();
        result = 1;
    } else {
        result = -1;
    }
    if (m_queuedBatches)
        ExecuteQueuedBatches();
    WriteLogFile();
    CloseUpdMutex();
    return 0;
}

void CQorUpdApp::RemoveRunFolder()
{
    if (m_tempFolder.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(m_tempFolder, ec);
    m_tempFolder.clear();
}

void CQorUpdApp::StoreHintNr() const
{
    if (m_hintId > 0)
        CReg::WriteUserDword(m_config.GetRegHKCU() + "\\KelpoUpd", "HintNrLink", static_cast<uint32_t>(m_hintId));
}

void CQorUpdApp::ExecuteQueuedBatches()
{
    for (const CUpdateFile& component : m_catalogue) {
        if (!component.GetQueue() || !IsSafeFileName(component.GetName()))
            continue;
        const std::filesystem::path script = QueuedScriptPath(m_tempFolder, component.GetName());
        std::error_code ec;
        if (!std::filesystem::is_regular_file(script, ec))
            continue;
        if (StartScript(script))
            m_keepRunFolder = true;
        else
            LogLine(LOG_ERR, "Error while starting %s", script.c_str());
    }
}

void CQorUpdApp::SelfDestruct()
{
    const std::filesystem::path script = m_tempFolder / "_qorUnin.sh";
    const std::filesystem::path program = platform::ExecutableFile();
    // Only the updater itself goes: a program that merely hosts this code
    // (a test, a tool) is never deleted.
    if (program.filename() != LocalFileName("KelpoUpd.exe")) {
        LogLine(LOG_ERR, "Selfdestruct refused: %s is not the updater", program.c_str());
        return;
    }
    std::error_code ec;
    std::filesystem::remove(script, ec);
    if (!WriteScript(script, SelfDestructScript(program, static_cast<int>(::getpid()), script)) ||
        !StartScript(script)) {
        LogLine(LOG_ERR, "Error while starting %s", script.c_str());
        return;
    }
    m_keepRunFolder = true;
}

bool CQorUpdApp::WriteLogFile() const
{
    if (m_cmdInfo.m_logFile.empty())
        return false;
    return UpdaterLog::Instance().WriteLogFile(m_cmdInfo.m_logFile);
}

void CQorUpdApp::CloseActiveView()
{
    if (m_activeView)
        platform::SendMessage(m_activeView, platform::WM_COMMAND, platform::IDCANCEL, 0);
    m_activeView = platform::HWND{};
}

std::string CQorUpdApp::InstalledRecordKey(const std::string& hklmKey, const std::string& subpath)
{
    if (subpath.empty())
        return hklmKey;
    std::string key = hklmKey + "\\" + subpath;
    for (char& c : key) {
        if (c == '/')
            c = '\\';
    }
    return key;
}

std::string DownloadSizeText(const std::vector<CUpdateFile>& updates, int language)
{
    long long size = 0;
    for (const CUpdateFile& component : updates)
        size += component.GetFileSize();
    if (size > 0)
        return LoadLangString(1001, language) + " " + std::to_string(size / 1024) + " kB";
    return LoadLangString(1023, language);
}
