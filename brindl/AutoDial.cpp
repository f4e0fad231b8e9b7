#include "brindl/AutoDial.h"

#include "brindl/AutoDialer.h"
#include "brindl/BrindlApp.h"
#include "brindl/RasInternal.h"
#include "brindl/RasStandardUI.h"
#include "brindl/UT_RAS.h"
#include "foundation/Trace.h"

using brindl::FieldText;
using brindl::Shield;

namespace {

// Run, and when the program is up, the wait for its connection.
DWORD StartAndWait(const char* phoneBook, const char* entry, RASADPARAMS* params)
{
    CAutoDialer dialer;
    DWORD code = 0;
    dialer.Run(phoneBook, entry, params, &code);
    if (code != 0)
        return code;
    return dialer.WaitForConnection() ? 0 : ERROR_USER_DISCONNECTION;
}

BOOL RunOnly(LPDWORD returnCode)
{
    return Shield(
        [&] {
            CAutoDialer dialer;
            DWORD code = 0;
            const int result = dialer.Run(nullptr, nullptr, nullptr, &code);
            if (returnCode)
                *returnCode = code;
            return static_cast<BOOL>(result);
        },
        BOOL{0});
}

// Only the connections of the program's own entries are ours to end.
DWORD ProgramConnection(CUT_RAS& ras, HRASCONN connection)
{
    if (int result = ras.EnumConnections(); result != 0)
        return static_cast<DWORD>(result);
    const DWORD count = ras.GetConnectionCount();
    for (DWORD index = 0; index < count; ++index) {
        RASCONN listed{};
        if (ras.GetConnection(&listed, index) == 0 && listed.hrasconn == connection)
            return brindl::IsProgramEntry(ras, FieldText(listed.szEntryName, sizeof listed.szEntryName))
                       ? 0
                       : ERROR_INVALID_HANDLE;
    }
    return ERROR_INVALID_HANDLE;
}

}  // namespace

extern "C" {

BOOL AutoDialFunc(LPSTR phoneBook, LPSTR entry, LPRASADPARAMS params, LPDWORD returnCode)
{
    TraceMessage("AutoDialFunc");
    const DWORD code = Shield([&] { return StartAndWait(phoneBook, entry, params); }, DWORD{ERROR_USER_DISCONNECTION});
    if (returnCode)
        *returnCode = code;
    return 1;
}

BOOL AutoDialFuncA(LPSTR, LPSTR, LPRASADPARAMS, LPDWORD returnCode)
{
    TraceMessage("AutoDialFuncA");
    return RunOnly(returnCode);
}

BOOL AutoDialFuncW(char16_t*, char16_t*, LPRASADPARAMS, LPDWORD returnCode)
{
    TraceMessage("AutoDialFuncW");
    return RunOnly(returnCode);
}

BOOL RasCustomDialDlg(void*, DWORD, LPSTR phoneBook, LPSTR entry, LPSTR, LPRASDIALDLG info, void*)
{
    TraceMessage("RasCustomDialDlg");
    const DWORD code = Shield([&] { return StartAndWait(phoneBook, entry, nullptr); }, DWORD{ERROR_USER_DISCONNECTION});
    if (info && info->dwSize >= sizeof(RASDIALDLG))
        info->dwError = code;
    return code == 0 ? 1 : 0;
}

BOOL RasCustomEntryDlg(void*, LPSTR, LPSTR, LPRASENTRYDLGA, DWORD)
{
    TraceMessage("RasCustomEntryDlg");
    Shield(
        [] {
            CRasStandardUI ui;
            ui.InitRasUI();
            return ui.ShowPhonebookDlg(platform::HWND{}, CBrindlApp::GetEntryName().c_str());
        },
        false);
    return 1;
}

DWORD RasCustomHangUp(HRASCONN connection)
{
    if (!CUT_RAS::Is2000OrLater())
        return 0;
    TraceMessage("RasCustomHangUp: %x", connection);
    return Shield(
        [&] {
            CUT_RAS ras;
            ras.SetHangUpOnDestroy(false);
            if (DWORD refused = ProgramConnection(ras, connection); refused != 0) {
                TraceMessage("RasCustomHangUp: not a connection of ours");
                return refused;
            }
            return static_cast<DWORD>(ras.HangUp(connection));
        },
        DWORD{1});
}

}  // extern "C"
