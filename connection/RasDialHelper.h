#pragma once

#include <string>

#include "platform/WinTypes.h"

class CSettings;
class CUT_RAS;
class RasEntryOperations;

// Creates or rewrites the check entry and makes a check dial through it
// for the setup wizard and the free tariff update. Borrows all three.
class CRasDialHelper {
public:
    CRasDialHelper(CSettings* settings, RasEntryOperations* rasEntry, CUT_RAS* ras);

    // 92 without settings, entry object or dialing object; else the result
    // of the last entry operation.
    int CreateOrEditEntry(const std::string& entryName, const std::string& deviceName,
                          const std::string& deviceType, const std::string& number, const std::string& userName,
                          const std::string& password);
    // The setting "DefaultDialString" without the device letters i, I, M, m.
    std::string GetDialPrefix();
    // Prepares the configured entry, registers the window for the dial
    // messages 1044 and 1045 and starts the check dial (user value 0: the
    // progress comes as the library's dial message). 0 when it started.
    int DialCheck(platform::HWND window, const std::string& deviceName, const std::string& deviceType,
                  const std::string& number, const std::string& userName, const std::string& password);

private:
    CSettings* m_pSettings;
    RasEntryOperations* m_pRasEntry;
    CUT_RAS* m_pRas;
};

namespace devicecheck {

// Hangs the check dial up: the dialing object's own connection, then, while
// that does not report done, a connection of the check entry that is still
// listed, for at most 100 passes 100 ms apart. Connections of other entries
// (a VPN, another program's line) are never touched. `who` starts the trace
// lines ("RasCheck", "RasDevice", ...). Returns the number of the last trace
// ("after who::HangUp N").
int HangUpCheckEntry(CUT_RAS* ras, const std::string& entryName, const char* who);

// Whether the check entry was written for the device asked for. RAS does
// not take a device it does not have (one that went since it was listed),
// and the entry then gets the first device RAS has: right for a dial, but
// a check through it would prove another device.
bool EntryOnDevice(CUT_RAS* ras, const std::string& entryName, const std::string& deviceName,
                   const std::string& deviceType);

}  // namespace devicecheck
