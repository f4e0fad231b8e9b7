#include "platform/OsVersion.h"

#include <fstream>
#include <string>

#include "platform/Env.h"

namespace platform {
namespace {

std::filesystem::path SettingFile() { return PlatformRoot() / "osversion"; }

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

uint32_t ToNumber(const std::string& s, uint32_t fallback)
{
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    return static_cast<uint32_t>(std::stoul(s));
}

}  // namespace

OsVersionInfo GetOsVersion()
{
    OsVersionInfo info;
    std::ifstream in(SettingFile());
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key == "platform")
            info.platformId = ToNumber(value, info.platformId);
        else if (key == "major")
            info.major = ToNumber(value, info.major);
        else if (key == "minor")
            info.minor = ToNumber(value, info.minor);
        else if (key == "build")
            info.build = ToNumber(value, info.build);
        else if (key == "servicepack")
            info.servicePack = value;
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
