/*
 * Turns a Windows library name into a Linux file and loads it with dlopen. LoadLibrary first
 * refuses empty names and those marked absent, then opens an absolute path directly or tries the
 * program folder, this library's own folder and the system's search path in that order.
 * LoadLibrary and GetProcAddress leave the reason for a failure in a per-thread string, which
 * LastLibraryError returns.
 */
#include "platform/Library.h"

#include <filesystem>
#include <map>

#include <dlfcn.h>

#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace platform {
namespace {

thread_local std::string t_lastError;

// The Windows libraries the programs load, and what stands for each here.
// Those without a counterpart on this system (the Windows 95 RAS helper, the
// RAS dialogs, the browser control) map to names that no package provides,
// so loading them fails as on a Windows without them.
const std::map<std::string, std::string>& KnownNames()
{
    // Keys must be in lower case, since the lookup lowers the name first.
    static const std::map<std::string, std::string> names = {
        {"rasapi32.dll", "librasapi32.so"},
        {"rnaph.dll", "librnaph.so"},
        {"rasdlg.dll", "librasdlg.so"},
        {"wininet.dll", "libplatform_internet.so"},
        {"ssleay32.dll", "libssl.so.3"},
        {"libeay32.dll", "libcrypto.so.3"},
        {"qfainvoke.dll", "libqfainvoke.so"},
        {"brindlcomm.dll", "libbrindlcomm.so"},
        {"shdocvw.dll", "libshdocvw.so"},
        {"kelpo.dll", "libbrindl.so"},
        {"brindl.dll", "libbrindl.so"},
    };
    return names;
}

std::string BaseName(const std::string& windowsName)
{
    // Accepts both separators: "c:\windows\system\RNAPH.DLL" gives "RNAPH.DLL", and a name without
    // a folder comes back whole.
    size_t slash = windowsName.find_last_of("/\\");
    return slash == std::string::npos ? windowsName : windowsName.substr(slash + 1);
}

LibraryHandle Open(const std::string& file)
{
    // RTLD_NOW resolves the symbols at once, so a library with an unresolved function fails here
    // and not at a later call.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        t_lastError = why ? why : file + ": cannot be loaded";
    }
    return handle;
}

// The folder this library was loaded from: the stand-ins are built beside
// it, so a program started from another folder (a test) still finds them.
std::filesystem::path OwnFolder()
{
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&OwnFolder), &self) && self.dli_fname)
        return std::filesystem::path(self.dli_fname).parent_path();
    return {};
}

}  // namespace

std::string LinuxLibraryName(const std::string& windowsName)
{
    std::string base = AsciiLower(BaseName(windowsName));
    auto it = KnownNames().find(base);
    if (it != KnownNames().end())
        return it->second;
    // Names outside the table follow a pattern: "Foo.DLL" is lowered to "foo.dll", cut to "foo"
    // and becomes "libfoo.so". A bare ".dll" is too short to be cut.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0)
        base.resize(base.size() - 4);
    return "lib" + base + ".so";
}

bool IsLibraryMarkedAbsent(const std::string& windowsName)
{
    // Read again at each call, so a test can change the list while the program runs.
    std::optional<std::string> list = ReadWholeFile(PlatformRoot() / "absent");
    if (!list)
        return false;
    std::string wanted = BaseName(windowsName);
    for (size_t pos = 0; pos < list->size();) {
        size_t end = list->find('\n', pos);
        if (end == std::string::npos)
            end = list->size();
        if (EqualsNoCase(TrimBlanks(std::string_view(*list).substr(pos, end - pos)), wanted))
            return true;
        // Steps over the newline. After a last line without one, this lies past the end and stops
        // the loop.
        pos = end + 1;
    }
    return false;
}

LibraryHandle LoadLibrary(const std::string& windowsName)
{
    t_lastError.clear();
    if (windowsName.empty()) {
        t_lastError = "no library name";
        return nullptr;
    }
    if (IsLibraryMarkedAbsent(windowsName)) {
        t_lastError = windowsName + ": marked absent on this machine";
        return nullptr;
    }
    if (windowsName.front() == '/') {
        std::filesystem::path path(windowsName);
        // Only a .dll file name is translated, with the table applied: "/opt/x/rnaph.dll" becomes
        // "/opt/x/librnaph.so". Another extension is opened exactly as given.
        if (EqualsNoCase(path.extension().string(), ".dll"))
            path.replace_filename(LinuxLibraryName(windowsName));
        return Open(path.string());
    }
    std::string file = LinuxLibraryName(windowsName);
    std::error_code ec;
    for (const std::filesystem::path& folder : {ProgramFolder(), OwnFolder()}) {
        const auto local = folder / file;
        // An empty folder would turn the path into one relative to the current directory. The
        // error_code form of exists keeps an unreadable folder from throwing.
        if (!folder.empty() && std::filesystem::exists(local, ec)) {
            // A file that exists but does not load does not end the search.
            if (LibraryHandle h = Open(local.string()))
                return h;
        }
    }
    // Without a slash in the name, dlopen goes through the system's search path.
    LibraryHandle h = Open(file);
    if (h)
        t_lastError.clear();
    return h;
}

void* GetProcAddress(LibraryHandle library, const std::string& name)
{
    if (!library) {
        t_lastError = "no library";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(library, name.c_str());
    // A symbol whose value is null counts as missing too. dlerror then has nothing to say, and the
    // fallback text is used.
    if (!address) {
        const char* why = ::dlerror();
        t_lastError = why ? why : name + ": not found";
    } else {
        t_lastError.clear();
    }
    return address;
}

void FreeLibrary(LibraryHandle library)
{
    // dlclose counts references, so each successful load needs its own release.
    if (library)
        ::dlclose(library);
}

std::string LastLibraryError() { return t_lastError; }

}  // namespace platform
