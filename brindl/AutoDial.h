#pragma once

#include "brindl/BrindlExport.h"
#include "rasapi/RasApi.h"

// What Windows calls when it wants to dial an entry that names this library
// as its AutoDial or custom-dial library: the dialer program is started and
// dials, and these calls wait for it. Each blocks the calling thread.
extern "C" {

// Return code 0 when the program's connection came up, 1223 when the
// program never came up or ended, 631 when no connection came; TRUE.
BRINDL_API BOOL AutoDialFunc(LPSTR phoneBook, LPSTR entry, LPRASADPARAMS params, LPDWORD returnCode);
// Only until the program is up: return code 0 or 1223; TRUE.
BRINDL_API BOOL AutoDialFuncA(LPSTR phoneBook, LPSTR entry, LPRASADPARAMS params, LPDWORD returnCode);
BRINDL_API BOOL AutoDialFuncW(char16_t* phoneBook, char16_t* entry, LPRASADPARAMS params, LPDWORD returnCode);
// TRUE when the program's connection came up; otherwise FALSE with the
// code (1223 or 631) in info->dwError.
BRINDL_API BOOL RasCustomDialDlg(void* instance, DWORD flags, LPSTR phoneBook, LPSTR entry, LPSTR phoneNumber,
                                 LPRASDIALDLG info, void* extra);
// Shows the program's own entry, whatever entry was asked for; TRUE.
BRINDL_API BOOL RasCustomEntryDlg(void* instance, LPSTR phoneBook, LPSTR entry, LPRASENTRYDLGA info, DWORD flags);
// 0 when hung up (and at once before Windows 2000), else the hang-up's
// code; a connection of another program's entry is refused with 6.
BRINDL_API DWORD RasCustomHangUp(HRASCONN connection);

}  // extern "C"
