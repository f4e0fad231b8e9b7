// Makes a phone-book entry the way another program would:
//   protection_make_entry NAME NUMBER [AREACODE]
#include <cstdio>
#include <cstring>

#include "rasapi/RasApi.h"

// C linkage carries no parameter types, so a declaration that differs from the definition would
// still link.
extern "C" DWORD RasSetEntryPropertiesA(LPCSTR, LPCSTR, LPRASENTRY, DWORD, LPBYTE, DWORD);

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    RASENTRY entry{};
    // RAS reads the structure's size from this field.
    entry.dwSize = sizeof entry;
    // Cuts a number that is too long and closes it with a zero.
    std::snprintf(entry.szLocalPhoneNumber, sizeof entry.szLocalPhoneNumber, "%s", argv[2]);
    if (argc > 3)
        std::snprintf(entry.szAreaCode, sizeof entry.szAreaCode, "%s", argv[3]);
    std::snprintf(entry.szDeviceType, sizeof entry.szDeviceType, "%s", "modem");
    std::snprintf(entry.szDeviceName, sizeof entry.szDeviceName, "%s", "Standardmodem");
    const DWORD result = RasSetEntryPropertiesA(nullptr, argv[1], &entry, sizeof entry, nullptr, 0);
    // The exit code tells just success or failure; the RAS error number is in the output.
    std::printf("%u\n", static_cast<unsigned>(result));
    return result == 0 ? 0 : 1;
}
