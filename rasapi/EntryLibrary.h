#pragma once

#include <string>

// The AutoDial and custom-dial libraries an entry names, as Windows loads
// them: the file the entry's path names (folder plus the Linux name of the
// Windows file, "brindl.dll" -> "libbrindl.so"), else by its Windows name.
namespace rasapi {

void* LoadEntryLibrary(const std::string& windowsPath);

}  // namespace rasapi
