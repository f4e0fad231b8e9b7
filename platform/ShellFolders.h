#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The Windows shell folders of the stand-in machine. On first use of a hive
// the platform writes them as the "Shell Folders" values Windows keeps, from
// the XDG folders and the platform root, so a test that points those
// elsewhere redirects every folder the program derives from them. Values
// already there are kept.
namespace platform {

inline constexpr char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

struct ShellFolder {
    std::string name;
    std::filesystem::path folder;
};

// The values a hive gets on first use: HKEY_CURRENT_USER (AppData, Startup,
// Desktop, Programs) or, for machine, HKEY_LOCAL_MACHINE ("Common Desktop",
// "Common Startup", "Common Programs"). The common folders lie under the
// platform root and are made here: the all-users folders of a desktop
// (/usr/share/applications, /etc/xdg/autostart) need root to write.
std::vector<ShellFolder> DefaultShellFolders(bool machine);

// The folder as the hive says now: names starting "Common " from
// HKEY_LOCAL_MACHINE, others from HKEY_CURRENT_USER. Empty when the value
// is missing (callers apply their own fallback).
std::string GetShellFolder(const std::string& name);

}  // namespace platform
