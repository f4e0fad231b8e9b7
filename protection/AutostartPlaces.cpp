/*
 * Gathers the entries of the Run keys and start-up folders into one list and decides which of them
 * belong to this program or are whitelisted. The location number ties it together: it selects the
 * key or folder while collecting, is stored in each entry, and later tells how the entry's command
 * is to be read, as a command line (0 to 5) or as the path of a file (6 and 7). The checks compare
 * the program an entry starts with the paths from OwnAutostartOf, as plain text.
 */
#include "protection/AutostartPlaces.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/Settings.h"
#include "platform/Folders.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcut.h"
#include "platform/Text.h"

namespace protection {

namespace {

// Indexed by location. The last two repeat the first two paths because only the root differs, see
// AutostartRoot.
constexpr const char* kKeyPaths[6] = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",        "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",  "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",        "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
};

// Names and data of Run values are read up to this many bytes.
constexpr uint32_t kValueBytes = 516;

// The built-in whitelist's system names and the program each stands for.
struct SystemName {
    const char* name;
    const char* program;
};
constexpr SystemName kSystemNames[] = {
    {"Synchronization Manager", "mobsync.exe"}, {"internat.exe", "internat.exe"}, {"ScanRegistry", "scanregw.exe"},
    {"TaskMonitor", "taskmon.exe"},             {"SystemTray", "systray.exe"},    {"LoadPowerProfile", "rundll32.exe"},
    {"SchedulingAgent", "mstask.exe"},          {"CTFMON.EXE", "ctfmon.exe"},
};

// The blank after the name matters: "Vorlando 2" counts as the program's own name, "Vorlandox"
// doesn't.
bool IsOwnProgramName(const std::string& name) { return name == "Vorlando" || name.rfind("Vorlando ", 0) == 0; }

void CollectKey(int location, std::vector<CAutostartValues>& entries, const std::atomic<bool>* cancel)
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKeyEx(AutostartRoot(location), AutostartKeyPath(location), 0, platform::KEY_READ, &key) != 0)
        return;
    for (uint32_t index = 0; !(cancel && *cancel); ++index) {
        // One byte longer than the sizes passed on and zeroed for each value, so the text stays
        // terminated even when a value fills all 516 bytes.
        char name[kValueBytes + 1] = {};
        char data[kValueBytes + 1] = {};
        uint32_t nameLength = kValueBytes;
        uint32_t dataSize = kValueBytes;
        uint32_t type = 0;
        const int32_t result = platform::RegEnumValue(key, index, name, &nameLength, &type, data, &dataSize);
        if (result == platform::ERROR_NO_MORE_ITEMS)
            break;
        // A value that can't be read is left out, and the scan goes on with the next index.
        if (result != 0)
            continue;
        CAutostartValues entry;
        entry.SetName(std::string(name, nameLength));
        // The stored size may include the terminating NUL; strnlen drops it and stays within
        // dataSize when there is none. With it the command would not compare equal to the same
        // text without it.
        entry.SetCommand(std::string(data, strnlen(data, dataSize)));
        entry.SetLocation(location);
        entries.push_back(entry);
    }
    // Reached after a cancel too, since that only ends the loop.
    platform::RegCloseKey(key);
}

void CollectFolder(int location, std::vector<CAutostartValues>& entries, const std::atomic<bool>* cancel)
{
    // No fallback to the home folder here: its files are no start-up entries.
    const std::string folder = platform::GetShellFolder(location == 6 ? "Common Startup" : "Startup");
    if (folder.empty())
        return;
    std::error_code ec;
    // With the error_code forms a folder that is missing or fails midway ends the loop instead of
    // throwing; entries found before that are kept.
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        if (cancel && *cancel)
            return;
        CAutostartValues entry;
        // The name is the file name without its extension, "Kelpo Updater.desktop" giving "Kelpo
        // Updater", and the command is the full path. IsWhitelistedAutostart and AutostartProgram
        // rely on both.
        entry.SetName(it->path().stem().string());
        entry.SetCommand(it->path().string());
        entry.SetLocation(location);
        entries.push_back(entry);
    }
}

// A leading quote lets the program's path contain blanks: "C:\a b\x.exe" /q gives C:\a b\x.exe,
// and a missing closing quote takes the rest. Without quotes the word ends at the first blank. An
// empty command gives an empty word.
std::string FirstWord(const std::string& command)
{
    const std::string_view text = platform::TrimBlanks(command);
    if (!text.empty() && text.front() == '"') {
        const size_t end = text.find('"', 1);
        return std::string(text.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    return std::string(text.substr(0, text.find(' ')));
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string AutostartKeyPath(int location)
{
    return location >= 0 && location < 6 ? kKeyPaths[location] : std::string();
}

// Does not check the range; AutostartKeyPath does that by returning an empty path.
platform::HKEY AutostartRoot(int location)
{
    return location >= 4 ? platform::HKEY_CURRENT_USER : platform::HKEY_LOCAL_MACHINE;
}

std::string AutostartTypeText(int location)
{
    if (location >= 0 && location < 4)
        return std::string("HKEY_LOCAL_MACHINE\\") + kKeyPaths[location];
    if (location == 4 || location == 5)
        return std::string("HKEY_CURRENT_USER\\") + kKeyPaths[location];
    if (location == 6)
        return platform::GetShellFolder("Common Startup");
    if (location == 7)
        return platform::GetShellFolder("Startup");
    return {};
}

// The entries come in the order of their locations. After a cancel the list holds what was found
// until then, so the caller has to look at its flag to know whether it is complete.
std::vector<CAutostartValues> CollectAutostartEntries(const std::atomic<bool>* cancel)
{
    std::vector<CAutostartValues> entries;
    for (int location = 0; location < 6; ++location)
        CollectKey(location, entries, cancel);
    CollectFolder(6, entries, cancel);
    CollectFolder(7, entries, cancel);
    return entries;
}

OwnAutostart OwnAutostartOf(CSettings& settings)
{
    const std::filesystem::path folder = settings.GetProgramFolder();
    return {platform::ShortcutFile(settings.GetAutostartLinkPath()).string(), (folder / "vorlando").string(),
            (folder / "kelpoupd").string()};
}

bool SameAutostart(const CAutostartValues& a, const CAutostartValues& b)
{
    return a.GetName() == b.GetName() && a.GetCommand() == b.GetCommand() && a.GetLocation() == b.GetLocation();
}

std::string AutostartProgram(const CAutostartValues& entry)
{
    if (entry.GetLocation() == 6 || entry.GetLocation() == 7) {
        // A file that can't be read as a shortcut counts as the program itself.
        if (auto shortcut = platform::ReadShortcut(entry.GetCommand()))
            return shortcut->target.string();
        return entry.GetCommand();
    }
    return FirstWord(entry.GetCommand());
}

// An empty program path never matches; otherwise an entry without a readable target could equal
// it.
bool IsOwnAutostart(const CAutostartValues& entry, const OwnAutostart& own)
{
    return entry.GetLocation() == 7 && entry.GetCommand() == own.linkFile && !own.programFile.empty() &&
           AutostartProgram(entry) == own.programFile;
}

bool IsWhitelistedAutostart(const CSettings& settings, const CAutostartValues& entry, const OwnAutostart& own)
{
    // A Run value has no shortcut file to compare, so for the keys only the program decides.
    const bool ownFile = (entry.GetLocation() == 6 || entry.GetLocation() == 7) ? entry.GetCommand() == own.linkFile
                                                                               : true;
    const bool ownProgram = !own.programFile.empty() && AutostartProgram(entry) == own.programFile;
    // Both this test and the updater's come before the whitelist, so these entries pass even when
    // their names are not on it.
    if (IsOwnAutostart(entry, own))
        return true;
    // The updater's start with the session: its shortcut, by the name its
    // settings dialog gives it, to the updater installed with this program.
    if ((entry.GetLocation() == 6 || entry.GetLocation() == 7) && entry.GetName() == "Kelpo Updater" &&
        !own.updaterFile.empty() && AutostartProgram(entry) == own.updaterFile)
        return true;
    if (!settings.IsAutostartWhitelisted(entry.GetName()))
        return false;
    if (IsOwnProgramName(entry.GetName()))
        return ownFile && ownProgram;
    // The first matching name settles the answer, also when it is no: "CTFMON.EXE" starting
    // C:\x\ctfmon.exe passes, starting C:\x\other.exe it fails and must not reach the return
    // below. Only the file name counts, not its folder.
    for (const SystemName& system : kSystemNames)
        if (entry.GetName() == system.name)
            return platform::EqualsNoCase(FileName(AutostartProgram(entry)), system.program);
    return true;
}

// Cuts one word at most: "tool.exe /a /b" becomes "tool.exe /a". A blank before the last dot
// belongs to the path, so "C:\my dir\tool.exe" stays whole, as does a command without a dot.
std::string AutostartCommandFile(const std::string& command)
{
    const size_t dot = command.rfind('.');
    if (dot == std::string::npos)
        return command;
    const size_t blank = command.rfind(' ');
    if (blank == std::string::npos || blank < dot)
        return command;
    return command.substr(0, blank);
}

}  // namespace protection
