#include "updater/QorUninstaller.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <unistd.h>

#include "foundation/Settings.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Shortcut.h"
#include "updater/DetachedWorker.h"
#include "updater/LangStrings.h"
#include "updater/ProcessAPI.h"
#include "updater/QorInstaller.h"
#include "updater/RegCheck.h"
#include "updater/ShellLinks.h"
#include "updater/UpdaterLog.h"
#include "updater/WorkerMessages.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{11CA6E01-3992-4115-AB6E-D325552C166D}";
constexpr const char* kAgentKey = "\\CLSID\\{358DF899-C98C-4A31-AABA-E110A0E6BF1D}\\InprocServer32";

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

// The start-up entries that start one of the given files: the dialer's own
// autostart shortcut and the resident updater's are written by the programs
// themselves, so no shortcut record names them. Entries of other programs
// stay.
void RemoveStartupLinksTo(const std::vector<CUpdateFile>& components)
{
    std::vector<fs::path> removed;
    for (const CUpdateFile& component : components)
        if (!component.GetName().empty())
            removed.push_back(fs::path(component.GetLocalPath()).lexically_normal());
    for (const std::string& folder : {GetUserShellFolder("Startup"), GetCommonShellFolder("Common Startup")}) {
        std::error_code ec;
        if (folder.empty() || !fs::is_directory(folder, ec))
            continue;
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.path().extension() != ".desktop")
                continue;
            const std::optional<platform::Shortcut> link = platform::ReadShortcut(entry.path());
            if (!link || std::find(removed.begin(), removed.end(), link->target.lexically_normal()) == removed.end())
                continue;
            if (platform::DeleteShortcut(entry.path()))
                LogLine(LOG_INFO, "Startup link removed: %s", entry.path().c_str());
            else
                LogLine(LOG_ERR, "Error, startup link can't be removed: %s", entry.path().c_str());
        }
    }
}

}  // namespace

struct CQorUninstaller::State {
    std::atomic<bool> running{true};
    std::vector<CUpdateFile> components;
    bool haveList = false;
    platform::HWND view{};
    std::string hklmKey;
    std::string hkcuKey;
    int language = 7;
    std::string statusText;
    std::vector<int> flags;

    WorkerEnd end;

    void Run();
    bool Stage_Unregister();
    bool Stage_RemoveFiles();
    void RemoveQorOcx();
    bool UnregisterUninstaller();
    void RemoveAllLinks();
    void Status(int textId, const CUpdateFile& component)
    {
        statusText = LoadLangString(textId, language) + " " + component.GetName();
        platform::PostMessageCopy(view, UWM_SETSTATUSTEXT, 0, statusText);
    }
};

CQorUninstaller::CQorUninstaller(std::string hklmKey, std::string hkcuKey) : m_state(std::make_shared<State>())
{
    m_state->hklmKey = std::move(hklmKey);
    m_state->hkcuKey = std::move(hkcuKey);
}

CQorUninstaller::~CQorUninstaller() { KillUninstallThread(); }

void CQorUninstaller::SetViewWindow(platform::HWND view)
{
    if (!m_started)
        m_state->view = view;
}

void CQorUninstaller::SetComponentList(const std::vector<CUpdateFile>& components)
{
    if (m_started)
        return;
    m_state->components = components;
    m_state->haveList = true;
}

void CQorUninstaller::SetLanguage(int language)
{
    if (!m_started)
        m_state->language = language;
}

bool CQorUninstaller::IsRunning() const { return m_state->running; }

bool CQorUninstaller::StartUninstallThread()
{
    if (m_started)
        return false;
    m_started = true;
    RunDetached(m_state);
    return true;
}

void CQorUninstaller::KillUninstallThread()
{
    if (m_state->running.exchange(false) && m_started)
        m_state->end.WaitFor(5000);
}

void CQorUninstaller::State::Run()
{
    flags.assign(components.size(), 1);
    if (!Stage_Unregister() || !Stage_RemoveFiles()) {
        platform::PostMessage(view, UWM_ENDOFTHREAD, 0, 0);
        return;
    }
    RemoveQorOcx();
    int result = 1;
    for (int flag : flags) {
        if (flag == 0)
            result = 0;
    }
    if (result == 1)
        UnregisterUninstaller();
    RemoveAllLinks();
    platform::PostMessageCopy(view, UWM_SETSTATUSTEXT, 0, statusText);
    platform::PostMessage(view, UWM_ENDOFTHREAD, result, 0);
}

bool CQorUninstaller::State::Stage_Unregister()
{
    LogLine(LOG_IN, "ThreadStage_Unregister");
    if (!haveList)
        return false;
    for (const CUpdateFile& component : components) {
        if (!running)
            return false;
        Status(1012, component);
        std::error_code ec;
        if (fs::exists(component.GetLocalPath(), ec) && !component.GetUninstall().empty()) {
            const std::string command =
                CInstallStringParser(component.GetLocalPath(), component.GetUninstall()).GetCommand();
            CProcessAPI processes;
            if (!command.empty() && !processes.ExecuteInstallSubProcess(command)) {
                LogLine(LOG_ERR, "Error while executing the following command: %s", command.c_str());
                platform::MessageBox(nullptr, LoadLangString(1025, language), "Vorlando", platform::MB_OK);
            }
        }
        platform::PostMessage(view, UWM_STEPPROGRESS, 0, 0);
    }
    return true;
}

bool CQorUninstaller::State::Stage_RemoveFiles()
{
    LogLine(LOG_IN, "ThreadStage_RemoveFiles");
    if (!haveList)
        return false;
    for (size_t i = 0; i < components.size(); ++i) {
        const CUpdateFile& component = components[i];
        if (!running)
            return false;
        if (!flags[i])
            continue;
        Status(1019, component);
        bool removeRecord = true;
        if (!component.GetQueue()) {
            const std::string file = component.GetLocalPath();
            std::error_code ec;
            if (fs::exists(fs::symlink_status(file, ec))) {
                if (::unlink(file.c_str()) == 0) {
                    flags[i] = 1;
                    LogLine(LOG_INFO, "FileRemoved: %s", file.c_str());
                    ::rmdir(component.GetLocalFolder().c_str());
                } else {
                    flags[i] = 0;
                    removeRecord = false;
                    LogLine(LOG_ERR, "Error, file can't be removed: %s", file.c_str());
                }
            } else {
                flags[i] = 1;
            }
        }
        if (removeRecord && !component.GetRegistryKey().empty()) {
            CRegCheck records(component.GetRegistryKey());
            if (records.Open())
                records.DeleteComponent(component.GetKeyName());
            records.Close();
            DeleteKeyWhenEmpty(component.GetRegistryKey());
        }
        platform::PostMessage(view, UWM_STEPPROGRESS, 0, 0);
    }
    return true;
}

void CQorUninstaller::State::RemoveQorOcx()
{
    LogLine(LOG_IN, "RemoveQorOcx()");
    const std::string file = CReg::ReadString(platform::HKEY_CLASSES_ROOT, kAgentKey, "");
    if (file.empty())
        return;
    CProcessAPI processes;
    if (processes.ExecuteInstallSubProcess("regsvr32.exe /u /s " + file)) {
        if (CReg::ReadString(platform::HKEY_CLASSES_ROOT, kAgentKey, "").empty() && ::unlink(file.c_str()) == 0)
            LogLine(LOG_INFO, "Succesfully removed %s", file.c_str());
    } else {
        LogLine(LOG_ERR, "Cannot while calling regsvr32 /u /s %s", file.c_str());
    }
}

bool CQorUninstaller::State::UnregisterUninstaller()
{
    const bool removed = CReg::DeleteKeyTree(platform::HKEY_LOCAL_MACHINE, kUninstallKey);
    if (removed)
        LogLine(LOG_INFO, "Successfully unregistered Uninstaller");
    DeleteKeyWhenEmpty(hklmKey);
    return removed;
}

void CQorUninstaller::State::RemoveAllLinks()
{
    LogLine(LOG_IN, "RemoveAllLinks()");
    const std::string linkKey = hkcuKey + "\\KelpoUpd";
    CReg::DeleteHintNrLink(linkKey);
    std::vector<std::string> links;
    if (platform::HKEY key = CReg::OpenKey(platform::HKEY_CURRENT_USER, linkKey, platform::KEY_READ)) {
        std::string name;
        for (uint32_t i = 0; platform::registry::EnumValue(key, i, name) == platform::ERROR_SUCCESS; ++i)
            links.push_back(name);
        platform::RegCloseKey(key);
    }
    for (const std::string& link : links) {
        if (IsRemovableShortcut(link)) {
            platform::DeleteShortcut(link);
        } else {
            LogLine(LOG_ERR, "RemoveAllLinks: %s is not a shortcut; kept", link.c_str());
        }
    }
    RemoveStartupLinksTo(components);
    CReg::DeleteKeyTree(platform::HKEY_CURRENT_USER, linkKey);
}
