#pragma once

#include <string>
#include <vector>

#include "rasapi/RasApi.h"

class CUT_RAS;

namespace brindl {

// The entries the dialer program dials: the configured entry, and every
// entry that names this library as its AutoDial or custom-dial library.
bool IsProgramEntry(CUT_RAS& ras, const std::string& entryName);

}  // namespace brindl

// Starts the dialer program on behalf of Windows and waits for it: first
// until the program is up (its connected mutex exists), then, when asked,
// until a connection of the program's entries is up. Each call is one
// request from Windows on Windows' thread; the object lives for that call.
class CAutoDialer {
public:
    CAutoDialer();
    virtual ~CAutoDialer() = default;

    // Starts the program and waits until it is up. Always 1; *returnCode is
    // 0 when the program is up, 1223 when it never came or ended.
    int Run(const char* phoneBook, const char* entry, RASADPARAMS* params, DWORD* returnCode);
    // After a Run that answered 0: true when a connection of the program's
    // entries came up, else false (the code Windows gets is then 631). One
    // that was up before Run counts only when the program was online then.
    bool WaitForConnection();

private:
    int m_startMode;
    // Connections up before the program was started: unless the program was
    // online, none of them is the one it dials for us.
    std::vector<HRASCONN> m_before;
    // The program held its connected mutex: it is online and dials no more.
    bool m_programOnline = false;
};
