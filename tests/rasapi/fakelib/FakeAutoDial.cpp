// Stands in for the dialing library's AutoDial and custom-dial entry points:
// records the call in "ras/autodial.calls" and dials the entry, so the tools
// that call such libraries can be seen doing it.
#include <cstring>
#include <string>

#include "rasapi/Machine.h"
#include "rasapi/TextFile.h"

namespace {

DWORD DialEntry(const char* entry)
{
    RASDIALPARAMS params{};
    params.dwSize = rasapi::ClassSize(rasapi::RasStruct::DialParams, rasapi::OsClass());
    std::strncpy(params.szEntryName, entry, RAS_MaxEntryName);
    HRASCONN handle = 0;
    DWORD rc = RasDialA(nullptr, nullptr, &params, 0, nullptr, &handle);
    if (rc && handle)
        RasHangUpA(handle);
    return rc;
}

}  // namespace

extern "C" BOOL AutoDialFunc(LPSTR, LPSTR entry, LPRASADPARAMS params, LPDWORD retCode)
{
    rasapi::AppendLine(rasapi::RasFolder() / "autodial.calls",
                       std::string("AutoDialFunc;") + entry + ";" + std::to_string(params ? params->dwSize : 0));
    *retCode = DialEntry(entry);
    return 1;
}

extern "C" BOOL RasCustomDialDlg(void*, DWORD, LPSTR, LPSTR entry, LPSTR, LPRASDIALDLG info, void*)
{
    rasapi::AppendLine(rasapi::RasFolder() / "autodial.calls",
                       std::string("RasCustomDialDlg;") + entry + ";" + std::to_string(info ? info->dwSize : 0));
    DWORD rc = DialEntry(entry);
    if (info)
        info->dwError = rc;
    return rc == 0;
}
