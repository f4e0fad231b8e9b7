// A RASAPI32 as the first Windows 95 shipped it: the dial and connection
// functions only, the phone-book functions live in RNAPH. Nothing here
// connects; the probe just finds a manager that answers.
#include "rasapi/RasApi.h"

extern "C" {

DWORD RasDialA(LPRASDIALEXTENSIONS, LPCSTR, LPRASDIALPARAMS, DWORD, LPVOID, LPHRASCONN) { return ERROR_PORT_NOT_AVAILABLE; }
DWORD RasHangUpA(HRASCONN) { return ERROR_INVALID_HANDLE; }
DWORD RasGetConnectStatusA(HRASCONN, LPRASCONNSTATUS) { return ERROR_INVALID_HANDLE; }
DWORD RasEnumConnectionsA(LPRASCONN, LPDWORD, LPDWORD) { return ERROR_CALL_NOT_IMPLEMENTED; }
DWORD RasEnumEntriesA(LPCSTR, LPCSTR, LPRASENTRYNAME, LPDWORD, LPDWORD) { return ERROR_CALL_NOT_IMPLEMENTED; }

}  // extern "C"
