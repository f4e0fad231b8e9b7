#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Shell links as freedesktop desktop entries. The programs name a link the
// Windows way ("...\Startup\Xaldo Vorlando.lnk"); every function here maps a
// ".lnk" name to the ".desktop" file beside it, so the autostart folder and
// the menus find it, and the caller's records keep the name they were given.
namespace platform {

struct Shortcut {
    std::filesystem::path target;
    std::vector<std::string> arguments;
    std::string description;
    std::filesystem::path workingFolder;
    std::filesystem::path icon;
};

// "x.lnk" -> "x.desktop"; any other name stays as it is.
std::filesystem::path ShortcutFile(const std::filesystem::path& linkPath);

// arguments: one command-line text as Windows passes it, split into words by
// the Windows rules (blanks separate, double quotes group, backslashes escape
// quotes). The words are quoted and escaped for Exec so that no character of
// them, '%' least of all, can become a field code or reach a shell. Written
// whole; the folder must exist.
bool CreateShortcut(const std::filesystem::path& target, const std::filesystem::path& linkPath,
                    const std::string& description, const std::string& arguments,
                    const std::filesystem::path& iconPath);

// None when the file is missing or no application entry with an Exec line.
std::optional<Shortcut> ReadShortcut(const std::filesystem::path& linkPath);
bool ShortcutExists(const std::filesystem::path& linkPath);
// false when the file was there and could not be removed.
bool DeleteShortcut(const std::filesystem::path& linkPath);

}  // namespace platform
