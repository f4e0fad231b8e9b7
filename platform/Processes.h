#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Handles.h"

// Processes of the machine, read from /proc, and programs started with an
// argument list (never through a shell).
namespace platform {

struct ProcessEntry {
    DWORD pid = 0;
    std::string exeName;  // the program file's name, e.g. "vorlando"
};

// Every process we can see. The name is the base name of /proc/<pid>/exe
// (" (deleted)" taken off, for a program replaced while it runs); where that
// is refused (another user's process), the kernel's short name "comm" (at
// most 15 characters).
std::vector<ProcessEntry> EnumProcesses();

// The full path of the process's program file; empty when it cannot be read.
std::filesystem::path GetProcessExePath(DWORD pid);

// The files mapped into a process (0: this one), each once, in the order of
// its memory map.
std::vector<std::string> EnumProcessModules(DWORD pid);

// The processes among pids (all when empty) that have file mapped, compared by
// device and inode, so links and other paths to the same file are found too.
std::vector<DWORD> FindProcessesUsingFile(const std::filesystem::path& file, const std::vector<DWORD>& pids = {});

// The processes among pids (all when empty) that hold file open (a script a
// shell is running, a file read or written), compared as above.
std::vector<DWORD> FindProcessesWithFileOpen(const std::filesystem::path& file, const std::vector<DWORD>& pids = {});

// Ends the process with SIGKILL through a pidfd, only when its program file is
// still expectedExe (a full path, or a base name); so a pid that was reused
// by another program is never hit. Empty expectedExe skips that check.
bool KillProcess(DWORD pid, const std::string& expectedExe);

struct StartOptions {
    std::filesystem::path workingFolder;  // empty: ours
    // In a session of its own, so it outlives us and our terminal.
    bool detached = false;
};

// Starts argv[0] (a path, or a name looked up on PATH) with the arguments.
// Only standard input, output and error are inherited. The handle is waitable
// (WAIT_OBJECT_0 once the program has ended); close it when done: a program
// still running is then reaped in the background.
HANDLE StartProcess(const std::vector<std::string>& argv, const StartOptions& options = {});
DWORD GetProcessId(HANDLE process);
// The exit code, or STILL_ACTIVE (259) while it runs; a program killed by a
// signal gives 128 + the signal.
bool GetExitCodeProcess(HANDLE process, DWORD* exitCode);
constexpr DWORD STILL_ACTIVE = 259;

// Starts and waits for the end; the exit code, or 1 when it could not start.
int RunProcess(const std::vector<std::string>& argv, const StartOptions& options = {});

// Splits a Windows command line into arguments: blanks separate, double
// quotes group, backslashes escape quotes as the Windows runtime reads them.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace platform
