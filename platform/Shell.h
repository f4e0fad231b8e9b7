#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The shell's "open" verb: shows a file or a URL in the program the desktop
// associates with it. Never goes through a shell command line: the target is
// handed over as one argument, whatever characters it holds ("&" in URLs,
// blanks and quotes in paths).
//
// A GUI program installs the Qt opener once its QApplication exists
// (platform/gui/ShellOpenGui.h); without it the target goes to "xdg-open".
//
// Tests: while the file "shell.log" exists under PLATFORM_ROOT, nothing is
// opened; each launch is appended to it as one line "open TARGET" and counts
// as a success.
namespace platform {

// True when the associated program was started; false when there is none or
// it could not be started (the caller then simply has nothing shown).
bool ShellOpen(const std::string& target);

// Replaces the way targets are opened (the GUI part installs QDesktopServices).
// An empty function restores xdg-open.
using ShellOpenHandler = std::function<bool(const std::string& target)>;
void SetShellOpenHandler(ShellOpenHandler handler);

// Opens with "xdg-open TARGET" (searched on PATH). It is awaited a few
// seconds for its answer; one that is still running then counts as started
// and is reaped in the background.
bool OpenWithXdgOpen(const std::string& target);

// An address that may be handed to the browser or a command line: http or
// https, and nothing a reader of the line could take for a separator, a
// quote or an option of its own.
bool IsSafeLaunchUrl(const std::string& url);

// The program the shell opens an existing file with (FindExecutable): the
// desktop's opener, xdg-open, when the machine has one on PATH; empty for a
// missing file or a machine without it. While the shell log is on, every
// existing file has "xdg-open", as a launch then is only recorded.
std::string FindExecutable(const std::string& file);

std::filesystem::path ShellLaunchLogFile();
// The targets recorded in the log, oldest first.
std::vector<std::string> ReadShellLaunchLog();

}  // namespace platform
