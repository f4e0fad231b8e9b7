#include "foundation/WindowsVersion.h"

#include <cstdio>
#include <map>

#include "foundation/UrlEncode.h"
#include "platform/Library.h"
#include "platform/OsVersion.h"

using platform::GetOsVersion;

bool IsWin9x() { return GetOsVersion().platformId == platform::kPlatformWin32Windows; }

bool IsWinNT4OrLater()
{
    auto v = GetOsVersion();
    return v.platformId == platform::kPlatformWin32NT && v.major > 3;
}

bool IsWinXPOrLater()
{
    auto v = GetOsVersion();
    return v.platformId == platform::kPlatformWin32NT && (v.major > 5 || (v.major == 5 && v.minor >= 1));
}

bool IsWin98OrLater()
{
    auto v = GetOsVersion();
    if (v.platformId == platform::kPlatformWin32Windows)
        return v.minor == 10 || v.minor == 90;
    return v.platformId == platform::kPlatformWin32NT && v.major >= 5;
}

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string Printf(const char* format, unsigned major, unsigned minor, const std::string& rest)
{
    char text[256];
    std::snprintf(text, sizeof text, format, major, minor, rest.c_str());
    return text;
}

std::string VersionText()
{
    auto v = GetOsVersion();
    unsigned build = v.build & 0xFFFF;
    switch (v.platformId) {
    case platform::kPlatformWin32s:
        return Printf("Win %u.%u", v.major, v.minor, "");
    case platform::kPlatformWin32Windows:
        if (v.minor == 0) {
            if (build == 950)
                return "Win 95";
            if (build > 950 && build <= 1080)
                return "Win 95 SP1";
            return build > 1080 ? "Win 95 OSR2" : "";
        }
        if (v.minor == 10) {
            if (build == 1998)
                return "Win 98";
            if (build > 1998 && build <= 2182)
                return "Win 98 SP1";
            return build > 2182 ? "Win 98 SE" : "";
        }
        return v.minor == 90 ? "Win Me" : "";
    case platform::kPlatformWin32NT: {
        std::string sp = v.servicePack;
        ReplaceAll(sp, "ServicePack", "SP");
        ReplaceAll(sp, "Service Pack", "SP");
        ReplaceAll(sp, "Servicepack", "SP");
        if (v.major == 5 && v.minor == 0)
            return "Win 2000 " + sp;
        if (v.major == 5 && v.minor == 1)
            return "Win XP " + sp;
        if (v.major <= 4)
            return Printf("Win NT %u.%u %s", v.major, v.minor, sp);
        return Printf("Win %u.%u", v.major, v.minor, "");
    }
    default:
        return "";
    }
}

}  // namespace

std::string GetWindowsVersionText(bool encode)
{
    std::string text = VersionText().substr(0, 64);
    return encode ? PercentEncode(text) : text;
}

namespace {

// The layout the browser library's DllGetVersion fills.
struct DllVersionInfo {
    uint32_t cbSize;
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformID;
};

}  // namespace

long GetBrowserVersion(unsigned long* major, unsigned long* minor, unsigned long* build)
{
    if (!major || !minor || !build)
        return E_INVALIDARG;
    *major = *minor = *build = 0;
    platform::LibraryHandle library = platform::LoadLibrary("shdocvw.dll");
    auto getVersion = reinterpret_cast<long (*)(DllVersionInfo*)>(platform::GetProcAddress(library, "DllGetVersion"));
    if (!getVersion) {
        platform::FreeLibrary(library);
        return E_FAIL;
    }
    DllVersionInfo info{sizeof(DllVersionInfo), 0, 0, 0, 0};
    long result = getVersion(&info);
    if (result == S_OK) {
        *major = info.dwMajorVersion;
        *minor = info.dwMinorVersion;
        *build = info.dwBuildNumber;
    }
    platform::FreeLibrary(library);
    return result;
}

std::string GetSystemErrorText(unsigned long errorCode)
{
    // The texts of a German system for the codes the program reports.
    static const std::map<unsigned long, std::string> texts = {
        {0, "Der Vorgang wurde erfolgreich beendet."},
        {2, "Das System kann die angegebene Datei nicht finden."},
        {3, "Das System kann den angegebenen Pfad nicht finden."},
        {5, "Zugriff verweigert"},
        {8, "Nicht genügend Speicher verfügbar, um diesen Befehl zu verarbeiten."},
        {32, "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird."},
        {87, "Falscher Parameter."},
        {112, "Nicht genügend Speicherplatz auf dem Datenträger."},
        {1223, "Der Vorgang wurde vom Benutzer abgebrochen."},
        {1460, "Dieser Vorgang wurde wegen Zeitüberschreitung zurückgegeben."},
        {10060, "Ein Verbindungsversuch ist fehlgeschlagen, da die Gegenstelle nach einer bestimmten Zeitspanne nicht "
                "richtig reagiert hat."},
        {10061, "Es konnte keine Verbindung hergestellt werden, da der Zielcomputer die Verbindung verweigerte."},
    };
    auto it = texts.find(errorCode);
    return it == texts.end() ? std::string() : it->second;
}
