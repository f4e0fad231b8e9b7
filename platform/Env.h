#pragma once

#include <filesystem>

// Where the stand-in machine keeps its state, and the user's folders.
// Everything Windows would keep for the machine lives under one folder,
// PLATFORM_ROOT, so a test that points it elsewhere touches nothing of the user's.
namespace platform {

// $PLATFORM_ROOT, or ~/.local/share/Xaldo/platform. Created (0700) on first use.
std::filesystem::path PlatformRoot();

std::filesystem::path HomeFolder();
std::filesystem::path XdgDataHome();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path XdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path XdgCacheHome();   // $XDG_CACHE_HOME or ~/.cache
std::filesystem::path XdgRuntimeDir();  // $XDG_RUNTIME_DIR, else a 0700 folder under the platform root

// The folder of the running executable. Tests whose binary does not live in
// the program folder set it.
std::filesystem::path ProgramFolder();
void SetProgramFolder(const std::filesystem::path& folder);

// Creates the folder and its parents; the last one gets the given mode.
bool MakePrivateFolder(const std::filesystem::path& folder, unsigned mode = 0700);

}  // namespace platform
