#pragma once

#include <cstdint>
#include <string>

// The Windows version the stand-in machine claims to be. A setting of the
// machine (file "osversion" under PLATFORM_ROOT, INI-like "key=value" lines),
// so tests can drive every branch that depends on the Windows version.
namespace platform {

enum : uint32_t {
    kPlatformWin32s = 0,
    kPlatformWin32Windows = 1,  // 95, 98, Me
    kPlatformWin32NT = 2,       // NT 4, 2000, XP
};

struct OsVersionInfo {
    uint32_t platformId = kPlatformWin32NT;
    uint32_t major = 5;
    uint32_t minor = 1;
    uint32_t build = 2600;
    std::string servicePack = "Service Pack 2";
};

// Reads the setting each time (tests change it between calls); missing keys
// keep the Windows XP defaults.
OsVersionInfo GetOsVersion();
// Writes the setting for this machine (tests and the platform tool).
bool SetOsVersion(const OsVersionInfo& info);

// GetVersion's packed form: low byte major, next byte minor, high word the
// build on NT; on 95/98/Me the high bit is set.
uint32_t GetPackedVersion();

// The Windows class by which RAS structure layouts are chosen: 1 Windows
// 95/98/Me, 2 NT 4, 3 Windows 2000, 4 XP or later (0 for Win32s).
int WindowsClass();

// Ready-made profiles: "95", "98", "me", "nt4", "2000", "xp".
bool OsVersionProfile(const std::string& name, OsVersionInfo& out);

}  // namespace platform
