/*
 * Loads a library from the folder its path names, then falls back to the platform's loader.
 */
#include "rasapi/EntryLibrary.h"

#include <filesystem>

#include <dlfcn.h>

#include "platform/Library.h"

namespace rasapi {

void* LoadEntryLibrary(const std::string& windowsPath)
{
    if (windowsPath.empty())
        return nullptr;
    size_t cut = windowsPath.find_last_of("/\\");
    if (cut != std::string::npos && cut > 0) {
        std::filesystem::path file =
            std::filesystem::path(windowsPath.substr(0, cut)) / platform::LinuxLibraryName(windowsPath.substr(cut + 1));
        std::error_code ec;
        // The error_code overload keeps a failed lookup from throwing; a file that exists but does
        // not load also goes on to the fallback.
        if (std::filesystem::exists(file, ec)) {
            if (void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))
                return library;
        }
    }
    return platform::LoadLibrary(windowsPath);
}

}  // namespace rasapi
