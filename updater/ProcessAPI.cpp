#include "updater/ProcessAPI.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Messages.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "platform/WindowFinder.h"
#include "updater/UpdaterLog.h"

using platform::DWORD;
using platform::HWND;

HWND CProcessAPI::FindProcessWindow(DWORD pid)
{
    for (const platform::WindowInfo& window : platform::EnumWindows()) {
        if (window.processId == pid && !window.title.empty())
            return window.hwnd;
    }
    return HWND{};
}

// The send waits for the handler (a dialer that ends inside it counts as
// handled) but never longer than the platform's bound for another process,
// so a hung program cannot hold the updater.
bool CProcessAPI::SendCloseToProcess(DWORD pid)
{
    const HWND window = FindProcessWindow(pid);
    if (window == HWND{})
        return false;
    LogLine(LOG_INFO, "SendCloseToProcess(PID: %d)", static_cast<int>(pid));
    platform::SendMessage(window, platform::WM_CLOSE, 0, 0);
    return true;
}

bool CProcessAPI::SendCloseToProcess_3(DWORD pid)
{
    const HWND window = FindProcessWindow(pid);
    if (window == HWND{})
        return false;
    LogLine(LOG_INFO, "SendCloseToProcess_3(PID: %d)", static_cast<int>(pid));
    platform::SendMessage(window, WM_QUIT_WITHOUT_QUESTION, 0, 0);
    return true;
}

bool CProcessAPI::KillProcess(DWORD pid, const std::string& expectedExe)
{
    LogLine(LOG_IN, "KillProcess: %d", static_cast<int>(pid));
    // Without a program to check against nothing is ended.
    return !expectedExe.empty() && platform::KillProcess(pid, expectedExe);
}

bool CProcessAPI::ExecuteCommandLine(const std::string& file, const std::string& parameters)
{
    LogLine(LOG_INFO, "ExecuteCommandLine: %s %s", file.c_str(), parameters.c_str());
    bool started = false;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) {
        std::vector<std::string> argv{file};
        for (std::string& word : platform::SplitCommandLine(parameters))
            argv.push_back(std::move(word));
        platform::StartOptions options;
        options.detached = true;
        if (platform::HANDLE process = platform::StartProcess(argv, options)) {
            platform::CloseHandle(process);
            started = true;
        }
    } else {
        started = platform::ShellOpen(file);
    }
    LogLine(started ? LOG_INFO : LOG_ERR, started ? "ExecuteCommandLine Success" : "ExecuteCommandLine Failure");
    return started;
}

bool CProcessAPI::ExecuteInstallSubProcess(const std::string& commandLine)
{
    LogLine(LOG_INFO, "ExecuteInstallSubProcess: %s", commandLine.c_str());
    const std::vector<std::string> argv = platform::SplitCommandLine(commandLine);
    platform::StartOptions options;
    options.detached = true;
    const int exitCode = argv.empty() ? 1 : platform::RunProcess(argv, options);
    if (exitCode == 0) {
        LogLine(LOG_INFO, "ExecuteInstallSubProcess Success: ExitCode: %d", exitCode);
        return true;
    }
    LogLine(LOG_ERR, "ExecuteInstallSubProcess Failure: ExitCode: %d", exitCode);
    return false;
}

bool CProcessAPI::IsProductWindowProcess(const std::string& pidText)
{
    const HWND window = FindProcessWindow(static_cast<DWORD>(std::atoi(pidText.c_str())));
    if (window == HWND{})
        return false;
    return platform::GetWindowText(window).substr(0, 1023).find("Vorlando") != std::string::npos;
}

bool CSimpleProcessAPI::EnumProcesses(ProcessMap& processes)
{
    processes.clear();
    for (const platform::ProcessEntry& entry : platform::EnumProcesses()) {
        if (entry.pid != 0)
            processes[std::to_string(entry.pid)] = entry.exeName;
    }
    return !processes.empty();
}

bool CSimpleProcessAPI::EnumModules(DWORD pid, std::vector<std::string>& modules)
{
    modules.clear();
    for (std::string path : platform::EnumProcessModules(pid)) {
        std::transform(path.begin(), path.end(), path.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        modules.insert(std::lower_bound(modules.begin(), modules.end(), path), path);
    }
    return !modules.empty();
}

bool CSimpleProcessAPI::FindProcessesUsingFile(const ProcessMap& processes, ProcessMap& users, const std::string& file)
{
    users.clear();
    std::vector<DWORD> pids;
    for (const auto& [pid, name] : processes) {
        const unsigned long value = std::strtoul(pid.c_str(), nullptr, 10);
        if (value != 0)
            pids.push_back(static_cast<DWORD>(value));
    }
    if (pids.empty())
        return false;
    for (DWORD pid : platform::FindProcessesUsingFile(file, pids)) {
        auto it = processes.find(std::to_string(pid));
        if (it != processes.end())
            users.insert(*it);
    }
    return !users.empty();
}

std::string CSimpleProcessAPI::GetProcessExePath(DWORD pid) { return platform::GetProcessExePath(pid).string(); }
