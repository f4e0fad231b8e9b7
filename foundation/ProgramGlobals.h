#pragma once

#include <string>

// The values the whole dialer program shares from before start-up: the
// settings key paths (replaced by the configuration file when it is read)
// and the fixed names. Worker threads read them too, so each read is a copy
// taken under a lock.
namespace program_globals {

// "SOFTWARE\Xaldo\Vorlando" until the configuration file says otherwise.
std::string LocalMachineKey();
std::string CurrentUserKey();
void SetSettingsKeys(const std::string& localMachine, const std::string& currentUser);

// The program's file name as the autostart shortcut and the main window know it.
inline constexpr const char* kProgramFileName = "Vorlando.exe";

// Banner folders, relative to the user's application-data folder.
inline constexpr const char* kBannerFolder = "/Xaldo/Vorlando/Banner";
inline constexpr const char* kBannerDownloadFolder = "/Xaldo/Vorlando/Banner/download";
inline constexpr const char* kBannerPreinitActualFolder = "/Xaldo/Vorlando/Banner/preinitactual";
inline constexpr const char* kBannerPreinitDefaultFolder = "/Xaldo/Vorlando/Banner/preinitdefault";

}  // namespace program_globals
