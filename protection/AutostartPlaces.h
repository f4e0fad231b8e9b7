#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "foundation/SettingsTypes.h"
#include "platform/Registry.h"

class CSettings;

// The eight places a program starts from without being asked, as the
// autostart watch reads them: six Run keys of the registry hive (0 to 3
// under HKEY_LOCAL_MACHINE, 4 and 5 under HKEY_CURRENT_USER) and the two
// start-up folders, the machine's "Common Startup" (6) and the user's
// "Startup" (7, ~/.config/autostart).
namespace protection {

inline constexpr int kAutostartLocations = 8;

// The key path of a registry location without its root; empty for 6 and 7.
std::string AutostartKeyPath(int location);
platform::HKEY AutostartRoot(int location);
// The "Typ" column: the root and key, or the start-up folder's path.
std::string AutostartTypeText(int location);

// Every value of the keys and every file of the folders. A key or folder
// that cannot be opened adds nothing; cancel ends the scan early.
std::vector<CAutostartValues> CollectAutostartEntries(const std::atomic<bool>* cancel = nullptr);

// What makes an entry the program's own: its autostart shortcut and the
// program file it starts; and the updater beside it, which its own settings
// dialog may put into a start-up folder.
struct OwnAutostart {
    std::string linkFile;
    std::string programFile;
    std::string updaterFile;
};
OwnAutostart OwnAutostartOf(CSettings& settings);

// The same entry: name, command and place.
bool SameAutostart(const CAutostartValues& a, const CAutostartValues& b);

// The program file an entry starts: the first word of a Run value, the
// target of a start-up file's desktop entry (the file itself when it has none).
std::string AutostartProgram(const CAutostartValues& entry);

// A whitelisted name counts only with its own program: the program's own
// names only when the entry starts this program through its own shortcut
// or file, the built-in system names only with the program file each
// stands for; names the distribution's autorun.dat lists by name alone.
// The program's own shortcut is always its own, whatever its title.
bool IsWhitelistedAutostart(const CSettings& settings, const CAutostartValues& entry, const OwnAutostart& own);
// The program's own start-up shortcut to this program.
bool IsOwnAutostart(const CAutostartValues& entry, const OwnAutostart& own);

// The file a command names: cut before its last blank when a blank follows
// its last dot ("C:\x\tool.exe /min" -> "C:\x\tool.exe").
std::string AutostartCommandFile(const std::string& command);

}  // namespace protection
