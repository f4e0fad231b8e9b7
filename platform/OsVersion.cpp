#include "platform/OsVersion.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Env.h"
#include "platform/Folders.h"

namespace platform {
namespace {

std::filesystem::path SettingFile() { return PlatformRoot() / "osversion"; }

std::string_view Trim(std::string_view s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    const size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string_view::npos ? std::string_view() : s.substr(b, e - b + 1);
}

uint32_t ToNumber(std::string_view s, uint32_t fallback)
{
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return s.empty() || error != std::errc() || end != s.data() + s.size() ? fallback : value;
}

}  // namespace

OsVersionInfo GetOsVersion()
{
    OsVersionInfo info;
    // Read at every call: tests and the platform tool change the machine
    // while programs run. A plain read, as most callers sit on timers.
    const std::optional<std::string> text = ReadWholeFile(SettingFile());
    if (!text)
        return info;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (key == "platform")
            info.platformId = ToNumber(value, info.platformId);
        else if (key == "major")
            info.major = ToNumber(value, info.major);
        else if (key == "minor")
            info.minor = ToNumber(value, info.minor);
        else if (key == "build")
            info.build = ToNumber(value, info.build);
        else if (key == "servicepack")
            info.servicePack = std::string(value);
    }
    return info;
}

bool SetOsVersion(const OsVersionInfo& info)
{
    auto tmp = SettingFile();
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "platform=" << info.platformId << "\nmajor=" << info.major << "\nminor=" << info.minor
            << "\nbuild=" << info.build << "\nservicepack=" << info.servicePack << "\n";
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, SettingFile(), ec);
    return !ec;
}

uint32_t GetPackedVersion()
{
    OsVersionInfo v = GetOsVersion();
    uint32_t low = (v.major & 0xFF) | ((v.minor & 0xFF) << 8);
    if (v.platformId == kPlatformWin32NT)
        return low | ((v.build & 0x7FFF) << 16);
    return low | 0x80000000u;
}

int WindowsClass()
{
    const OsVersionInfo v = GetOsVersion();
    if (v.platformId == kPlatformWin32s)
        return 0;
    if (v.platformId != kPlatformWin32NT)
        return 1;
    if (v.major <= 4)
        return 2;
    if (v.major == 5 && v.minor == 0)
        return 3;
    return 4;
}

bool OsVersionProfile(const std::string& name, OsVersionInfo& out)
{
    struct Profile {
        const char* name;
        OsVersionInfo info;
    };
    static const Profile profiles[] = {
        {"95", {kPlatformWin32Windows, 4, 0, 950, ""}},
        {"98", {kPlatformWin32Windows, 4, 10, 1998, ""}},
        {"me", {kPlatformWin32Windows, 4, 90, 3000, ""}},
        {"nt4", {kPlatformWin32NT, 4, 0, 1381, "Service Pack 6"}},
        {"2000", {kPlatformWin32NT, 5, 0, 2195, "Service Pack 4"}},
        {"xp", {kPlatformWin32NT, 5, 1, 2600, "Service Pack 2"}},
    };
    for (const auto& p : profiles) {
        if (name == p.name) {
            out = p.info;
            return true;
        }
    }
    return false;
}

}  // namespace platform
