#pragma once

#include <filesystem>
#include <string>

// The updater's temporary folders and the scripts that finish its work after
// it has ended (the Windows batch files of the original, as sh scripts).

// A new folder for one run below the user's private updater folder
// ($XDG_CACHE_HOME/KelpoUpd, 0700, ours alone), created exclusively (0700).
// Empty when either cannot be had: a run never falls back to a shared folder.
std::filesystem::path CreateRunFolder();
std::filesystem::path UpdaterPrivateFolder();

// The text as one word of an sh command line, whatever it holds.
std::string ShellQuote(const std::string& text);

// Waits until the updater (pid) has ended, removes its program file, the
// "*.rra" files of its folder, the folder when empty, and itself.
std::string SelfDestructScript(const std::filesystem::path& program, int pid, const std::filesystem::path& script);
// Replaces a file in use: waits until the running program (pid 0: none
// known) has let go, moves the new file into place and removes the leftovers.
std::string QueuedCopyScript(const std::filesystem::path& target, const std::filesystem::path& newFile,
                             const std::filesystem::path& script);
// Removes an obsolete file that was in use, then itself.
std::string QueuedRemoveScript(const std::filesystem::path& target, const std::filesystem::path& script);

// The script that finishes a component's work after the updater has ended:
// "_NAME.sh" in the run folder (the original's "_NAME.bat").
std::filesystem::path QueuedScriptPath(const std::filesystem::path& runFolder, const std::string& componentName);

// Whether a script of an earlier run for the component still waits to
// finish its work (a shell runs it, from any run folder of this user): the
// new file is then on its way, and offering it again would only fetch and
// queue it once more.
bool IsQueuedScriptPending(const std::string& componentName);

// Writes a script new (0700, never over an existing file or through a link).
bool WriteScript(const std::filesystem::path& script, const std::string& text);
// Runs "/bin/sh SCRIPT" in a session of its own; true when it started.
bool StartScript(const std::filesystem::path& script);

// The uninstall command of the product's uninstaller entry: the updater's
// path quoted, then " /r".
std::string UninstallString(const std::filesystem::path& programFolder);
