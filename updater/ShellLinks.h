#pragma once

#include <string>

#include "updater/UpdateFile.h"

// Shortcuts of the components: freedesktop ".desktop" files (a link named
// "x.lnk" is written as "x.desktop" beside it), and their records below the
// HKEY_CURRENT_USER product key, subkey "KelpoUpd": one text value per
// shortcut, named by the link path, holding the component's name.

constexpr long S_OK_RESULT = 0;
constexpr long E_FAIL_RESULT = static_cast<long>(0x80004005);

// The shortcut file for the target with the arguments (a Windows command
// line); S_OK_RESULT when written.
long CreateShellLink(const std::string& target, const std::string& linkPath, const std::string& description,
                     const std::string& arguments);

// Creates the component's shortcuts to its installed file, with their folders
// and records. Failures are logged and do not stop the others.
void CreateComponentLinks(const CUpdateFile& component, const std::string& hkcuKey);

// Removes the shortcuts recorded for the component (and those recorded as
// "dummy") and their records.
void RemoveComponentLinks(const std::string& hkcuKey, const std::string& componentName);

// A recorded name is deleted only when it is a shortcut file (".lnk" or
// ".desktop") inside one of the shortcut folders of the shell (desktop,
// autostart, programs menu, for the user and for all users): a record can
// never make the updater delete any other file.
bool IsRemovableShortcut(const std::string& linkPath);
