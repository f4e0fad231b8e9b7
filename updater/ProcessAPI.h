#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

// Process id written with "%u" -> the program file's name.
using ProcessMap = std::map<std::string, std::string>;

// Closing, ending and starting programs for the updater.
class CProcessAPI {
public:
    virtual ~CProcessAPI() = default;

    // WM_CLOSE, respectively the dialer's WM_QUIT_WITHOUT_QUESTION (0x470),
    // sent to the process's titled top-level window and awaited (bounded);
    // false when the process has no such window (nothing is sent or logged).
    bool SendCloseToProcess(platform::DWORD pid);
    bool SendCloseToProcess_3(platform::DWORD pid);
    // Ends the process, but only while its program file is still
    // expectedExe (a base name or a full path): a pid that was given to
    // another program since is never hit.
    bool KillProcess(platform::DWORD pid, const std::string& expectedExe);
    // An executable file is started with the parameters (split as Windows
    // does, no shell); anything else is opened with the desktop's program.
    bool ExecuteCommandLine(const std::string& file, const std::string& parameters);
    // Runs the command line (split into arguments, no shell) in a session of
    // its own and waits for its end; true for exit code 0. A program that
    // cannot start counts as exit code 1.
    bool ExecuteInstallSubProcess(const std::string& commandLine);
    // The process's window title contains "Vorlando".
    bool IsProductWindowProcess(const std::string& pidText);

    // The process's window: its first top-level window with a title.
    static platform::HWND FindProcessWindow(platform::DWORD pid);
};

constexpr platform::UINT WM_QUIT_WITHOUT_QUESTION = 0x470;

// Which processes run and which files they have loaded, from /proc.
class CSimpleProcessAPI {
public:
    virtual ~CSimpleProcessAPI() = default;

    bool EnumProcesses(ProcessMap& processes);
    // The mapped files of the process (0: the updater), upper case, sorted;
    // true when there was at least one.
    bool EnumModules(platform::DWORD pid, std::vector<std::string>& modules);
    // The processes of the map that have the file loaded (by device and
    // inode, so any path to the same file counts); true when any.
    bool FindProcessesUsingFile(const ProcessMap& processes, ProcessMap& users, const std::string& file);
    std::string GetProcessExePath(platform::DWORD pid);
};
