#include "updater/ClosePrograms.h"

#include <cstdlib>
#include <iterator>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "updater/FileVersionInfo.h"
#include "updater/LangStrings.h"
#include "updater/ProcessAPI.h"
#include "updater/QorInstaller.h"
#include "updater/UpdaterLog.h"

namespace {

enum class Kind { Program, HelpFile, Library, Other };

bool EndsWithNoCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// Windows names by their extension; here a program has no extension and a
// library is a ".so".
Kind KindOf(const std::string& fileName)
{
    if (EndsWithNoCase(fileName, "EXE") || EndsWithNoCase(fileName, "SCR"))
        return Kind::Program;
    if (EndsWithNoCase(fileName, "CHM"))
        return Kind::HelpFile;
    if (EndsWithNoCase(fileName, "DLL") || EndsWithNoCase(fileName, ".so") || fileName.find(".so.") != std::string::npos)
        return Kind::Library;
    if (fileName.find('.') == std::string::npos)
        return Kind::Program;
    return Kind::Other;
}

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The process runs this very file: a program of the same name from another
// installation (another user's, another folder's) is not ours to close or end.
bool RunsFile(const std::string& pidText, const std::string& file)
{
    struct stat running {}, installed {};
    const std::string exe = "/proc/" + pidText + "/exe";
    return ::stat(exe.c_str(), &running) == 0 && ::stat(file.c_str(), &installed) == 0 &&
           running.st_dev == installed.st_dev && running.st_ino == installed.st_ino;
}

bool IsDialer(const std::string& fileName) { return SameName(fileName, LocalFileName("Vorlando.exe")) || SameName(fileName, "Vorlando.exe"); }
bool IsDialingLibrary(const std::string& fileName)
{
    return SameName(fileName, LocalFileName("Brindl.dll")) || SameName(fileName, "Brindl.dll");
}
bool IsUpdater(const std::string& fileName)
{
    return SameName(fileName, LocalFileName("KelpoUpd.exe")) || SameName(fileName, "KelpoUpd.exe");
}

// The stand-in's RAS manager: a service of the machine, not a program of the user.
bool IsConnectionService(const std::string& exeName) { return exeName == "rasmand"; }

std::string DescriptionOf(const std::string& pidText, const std::string& fallback)
{
    CSimpleProcessAPI processes;
    const std::string exe = processes.GetProcessExePath(static_cast<platform::DWORD>(std::atoi(pidText.c_str())));
    CFileVersionInfo info;
    if (!exe.empty() && info.Open(exe)) {
        const std::string description = info.GetString("FileDescription");
        if (!description.empty())
            return description;
    }
    return fallback;
}

// The running dialer of the list, or 0.
platform::DWORD DialerPid(const std::vector<CUpdateFile>& components)
{
    for (const CUpdateFile& component : components) {
        if (IsDialer(ComponentFileName(component)) && component.GetPid() != 0)
            return component.GetPid();
    }
    return 0;
}

bool ListsDialer(const std::vector<CUpdateFile>& components)
{
    for (const CUpdateFile& component : components) {
        if (IsDialer(ComponentFileName(component)))
            return true;
    }
    return false;
}

}  // namespace

std::string ComponentFileName(const CUpdateFile& component)
{
    return component.GetRename().empty() ? component.GetName() : component.GetRename();
}

void FindRunningComponents(std::vector<std::string>* texts, std::vector<CUpdateFile>& components)
{
    if (texts)
        texts->clear();
    CSimpleProcessAPI processes;
    ProcessMap running;
    if (!processes.EnumProcesses(running))
        return;
    for (CUpdateFile& component : components) {
        component.SetPid(0u);
        component.SetInUse(false);
        if (component.GetQueue())
            continue;
        const std::string fileName = ComponentFileName(component);
        const Kind kind = KindOf(fileName);
        if (kind == Kind::Program || kind == Kind::HelpFile) {
            const bool screenSaver = EndsWithNoCase(fileName, "SCR");
            for (const auto& [pid, exe] : running) {
                const bool viewer = kind == Kind::HelpFile && SameName(exe, "hh.exe");
                if (!SameName(exe, fileName) && !SameName(exe, fileName + ".exe") &&
                    !(screenSaver && SameName(exe, fileName.substr(0, 15) + ".exe")) && !viewer)
                    continue;
                if (!viewer && !RunsFile(pid, component.GetInstalledFile()))
                    continue;
                if (component.GetObsolete()) {
                    if (!IsUpdater(fileName))
                        component.SetPid(pid);
                    component.SetQueue(true);
                    break;
                }
                CProcessAPI windows;
                if (!viewer || windows.IsProductWindowProcess(pid))
                    component.SetPid(pid);
                if (texts && !IsDialer(fileName))
                    texts->push_back(DescriptionOf(pid, fileName));
                break;
            }
        } else if (kind == Kind::Library) {
            ProcessMap users;
            processes.FindProcessesUsingFile(running, users, component.GetInstalledFile());
            // Neither this updater nor the connection service can be closed
            // by the user, and neither has to be: the new file is renamed
            // into place, a process that has the old one loaded keeps it.
            for (auto user = users.begin(); user != users.end();) {
                const bool self = std::strtoul(user->first.c_str(), nullptr, 10) == static_cast<unsigned long>(::getpid());
                user = self || IsConnectionService(user->second) ? users.erase(user) : std::next(user);
            }
            const bool used = !users.empty();
            if (IsDialingLibrary(fileName)) {
                // The dialer that has this very library loaded.
                for (const auto& [pid, exe] : users) {
                    if (IsDialer(exe)) {
                        component.SetPid(pid);
                        break;
                    }
                }
                continue;
            }
            if (used) {
                component.SetInUse(true);
                if (texts) {
                    for (const auto& [pid, exe] : users)
                        texts->push_back(DescriptionOf(pid, exe));
                }
            }
        }
    }
}

void MarkConditionalRuns(std::vector<CUpdateFile>& components)
{
    for (CUpdateFile& component : components) {
        if ((component.GetPid() != 0 || component.GetInUse()) && component.GetRunCond())
            component.SetRun(true);
    }
}

void SendCloseToRunningProcesses(std::vector<CUpdateFile>& components, bool plain)
{
    CProcessAPI processes;
    CSimpleProcessAPI simple;
    for (CUpdateFile& component : components) {
        if (component.GetPid() == 0)
            continue;
        const std::string fileName = ComponentFileName(component);
        LogLine(LOG_INFO, "SendCloseToRunningProcesses(sFileName: %s)", fileName.c_str());
        bool dialerForm = IsDialer(fileName) || IsDialingLibrary(fileName);
        if (!dialerForm) {
            const std::string exe = simple.GetProcessExePath(component.GetPid());
            dialerForm = exe.find(LocalFileName("Vorlando.exe")) != std::string::npos ||
                         exe.find("Vorlando.exe") != std::string::npos;
        }
        if (dialerForm && !plain)
            processes.SendCloseToProcess_3(component.GetPid());
        else
            processes.SendCloseToProcess(component.GetPid());
        if (component.GetRunCond())
            component.SetRun(true);
    }
}

namespace {

int StartModules(const std::vector<CUpdateFile>& catalogue, bool closedOnly)
{
    CProcessAPI processes;
    int started = 0;
    for (const CUpdateFile& component : catalogue) {
        if (!component.GetRun() || (closedOnly && !component.GetRunCond()))
            continue;
        const std::string file = component.GetInstalledFile();
        if (processes.ExecuteCommandLine(file, ""))
            ++started;
        LogLine(LOG_INFO, "Starting Module: %s", file.c_str());
    }
    return started;
}

}  // namespace

int RunModules(const std::vector<CUpdateFile>& catalogue)
{
    LogLine(LOG_IN, "RunModules()");
    return StartModules(catalogue, false);
}

int RestartClosedModules(const std::vector<CUpdateFile>& catalogue)
{
    LogLine(LOG_IN, "RestartClosedModules()");
    return StartModules(catalogue, true);
}

bool ClosePrograms(const CloseProgramsRequest& request)
{
    std::vector<CUpdateFile>& catalogue = *request.catalogue;
    const std::vector<CUpdateFile> empty;
    const std::vector<CUpdateFile>& updates = request.updates ? *request.updates : empty;
    FindRunningComponents(nullptr, catalogue);
    MarkConditionalRuns(catalogue);
    SendCloseToRunningProcesses(catalogue, false);
    platform::clock::Sleep(600);

    int attempts = 0;
    while (attempts < 15) {
        FindRunningComponents(nullptr, catalogue);
        SendCloseToRunningProcesses(catalogue, attempts >= 5);
        if (DialerPid(catalogue) == 0)
            break;
        ++attempts;
        platform::clock::Sleep(500);
    }

    int answer = platform::IDRETRY;
    if (request.askUser) {
        const bool updatesDialer = ListsDialer(updates);
        std::vector<std::string> programs{""};
        while (!programs.empty() && answer == platform::IDRETRY) {
            std::string text = LoadLangString(request.install ? 1003 : 1020, request.language) + "\n";
            std::vector<CUpdateFile> listed = updates;
            FindRunningComponents(&programs, listed);
            if (updatesDialer && DialerPid(listed) != 0) {
                FindRunningComponents(&programs, catalogue);
                if (platform::MutexExists("QorOcxMutex"))
                    programs.push_back(request.appTitle + " AutoUpdate");
            }
            if (!programs.empty()) {
                for (const std::string& program : programs)
                    text += "\n" + program;
                const unsigned flags = platform::MB_RETRYCANCEL | platform::MB_ICONWARNING;
                answer = request.box ? request.box(text, "Vorlando", flags)
                                     : platform::MessageBox(nullptr, text, "Vorlando", flags);
            }
            if (updatesDialer && answer == platform::IDRETRY) {
                FindRunningComponents(nullptr, catalogue);
                if (DialerPid(catalogue) == 0)
                    continue;
                platform::clock::Sleep(2000);
                FindRunningComponents(&programs, catalogue);
                const platform::DWORD pid = DialerPid(catalogue);
                // A worker that gave up waiting installs nothing more: its
                // dialer is left alone.
                const bool workerWaits = !request.setReadyCode || CQorInstaller::IsWaitingForReadyCode();
                if (pid != 0 && programs.empty() && workerWaits) {
                    CProcessAPI processes;
                    processes.KillProcess(pid, LocalFileName("Vorlando.exe"));
                }
            }
        }
    }

    if (answer != platform::IDCANCEL) {
        if (request.setReadyCode)
            CQorInstaller::SetReadyCode(1);
        return true;
    }
    if (request.setReadyCode)
        CQorInstaller::SetReadyCode(2);
    return false;
}
