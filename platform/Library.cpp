#include "platform/Library.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

#include <dlfcn.h>

#include "platform/Env.h"

namespace platform {
namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Windows libraries whose Linux counterpart has another name. Everything
// else maps "NAME.DLL" to "libname.so".
const std::map<std::string, std::string>& KnownNames()
{
    static const std::map<std::string, std::string> names = {
        {"wininet.dll", "libcurl.so.4"},
        {"ssleay32.dll", "libssl.so.3"},
        {"libeay32.dll", "libcrypto.so.3"},
        {"qfainvoke.dll", "libqfainvoke.so"},
        {"brindlcomm.dll", "libbrindlcomm.so"},
        {"kelpo.dll", "libbrindl.so"},
        {"brindl.dll", "libbrindl.so"},
    };
    return names;
}

}  // namespace

std::string LinuxLibraryName(const std::string& windowsName)
{
    std::string base = Lower(windowsName);
    size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    auto it = KnownNames().find(base);
    if (it != KnownNames().end())
        return it->second;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0)
        base.resize(base.size() - 4);
    return "lib" + base + ".so";
}

bool IsLibraryMarkedAbsent(const std::string& windowsName)
{
    std::ifstream in(PlatformRoot() / "absent");
    std::string line;
    std::string wanted = Lower(windowsName);
    size_t slash = wanted.find_last_of("/\\");
    if (slash != std::string::npos)
        wanted = wanted.substr(slash + 1);
    while (std::getline(in, line)) {
        if (Lower(Trim(line)) == wanted)
            return true;
    }
    return false;
}

LibraryHandle LoadLibrary(const std::string& windowsName)
{
    if (windowsName.empty() || IsLibraryMarkedAbsent(windowsName))
        return nullptr;
    std::string file = LinuxLibraryName(windowsName);
    std::error_code ec;
    auto local = ProgramFolder() / file;
    if (std::filesystem::exists(local, ec)) {
        if (void* h = ::dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL))
            return h;
    }
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(LibraryHandle library, const std::string& name)
{
    if (!library)
        return nullptr;
    return ::dlsym(library, name.c_str());
}

void FreeLibrary(LibraryHandle library)
{
    if (library)
        ::dlclose(library);
}

}  // namespace platform
