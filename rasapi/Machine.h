#pragma once

#include <cstdint>
#include <filesystem>

#include "rasapi/RasApi.h"

// What the RAS stand-in keeps of the machine: its files under PLATFORM_ROOT,
// the Windows class it claims, and the faults a test has switched on.
namespace rasapi {

std::filesystem::path RasFolder();         // PLATFORM_ROOT/ras, made 0700
std::filesystem::path PhoneBookFile();     // rasphone.pbk
std::filesystem::path CredentialsFile();   // credentials (0600)
std::filesystem::path DevicesFile();       // devices
std::filesystem::path NetworkFile();       // network
std::filesystem::path ReleaseFile();       // release: held dials and hang-ups go on
std::filesystem::path HeldHangUpFile();    // hangup.held: a hang-up waits for release
std::filesystem::path FaultsFile();        // faults
std::filesystem::path DialedLogFile();     // dialed.log
std::filesystem::path DialogScriptFile();  // dialog.script
std::filesystem::path DialogLogFile();     // dialog.log

// 0 Win32s, 1 Windows 95/98/Me, 2 NT 4, 3 Windows 2000, 4 XP or later.
int OsClass();

enum class RasStruct { Entry, DialParams, ConnStatus, Conn, EntryName };
// The dwSize the given Windows class writes and accepts (0 on Win32s).
DWORD ClassSize(RasStruct kind, int osClass);
// True when the running class accepts the size; everything else is 632.
bool SizeAccepted(RasStruct kind, DWORD size);

// The password a reader gets in place of a saved one.
inline constexpr const char* kPasswordPlaceholder = "****************";

// Switches a test writes into the file "faults", one per line:
//   managerdown            every call that needs the manager answers 711
//   enumconnections[=N]    RasEnumConnectionsA fails with N (default 87)
//   enumentries[=N]        RasEnumEntriesA fails with N (default 621)
//   enumdevices[=N]        RasEnumDevicesA fails with N (default 87)
//   wontdrop               RasHangUpA answers 0 but the line stays up
//   holdhangup             RasHangUpA returns only once the file "release"
//                          is there (a test decides when a hang-up ends);
//                          "hangup.held" is there while it waits
struct Faults {
    bool managerDown = false;
    DWORD enumConnections = 0;
    DWORD enumEntries = 0;
    DWORD enumDevices = 0;
    bool wontDrop = false;
    bool holdHangUp = false;
};
Faults LoadFaults();

}  // namespace rasapi
