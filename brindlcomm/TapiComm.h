#pragma once

#include <string>

#include "brindlcomm/BrindlCommExport.h"
#include "platform/WinTypes.h"

// Telephony lines and a test call on one of them, simulated: the lines are
// the file "comm/tapi" under PLATFORM_ROOT, one a line,
//   NAME;BEHAVIOUR[;DELAY]
// BEHAVIOUR is what a call to any number does after DELAY program
// milliseconds (default 500): "progress" (the call makes progress),
// "end" (the far end ends it), "silence" (nothing happens); "closed" is a
// line that does not open. The events reach the registered window as
// mg_nDefaultTapiMsg with wParam 1238 (progress) or 1239 (ended or
// failed), on the thread that placed the call. A line taken out of the file
// while its call runs ends the call (1239) within half a second. One line is
// open at a time.
class BRINDLCOMM_API TapiComm {
public:
    static const platform::UINT mg_nDefaultTapiMsg;
    static constexpr platform::WPARAM kCallProgress = 1238;
    static constexpr platform::WPARAM kCallEnded = 1239;
    // Results of OpenLine and MakeCall besides 0.
    static constexpr long kLineErrBadDeviceId = 0x80000002L;
    static constexpr long kLineErrInvalLineHandle = 0x8000002BL;
    static constexpr long kLineErrResourceUnavail = 0x80000048L;

    TapiComm() = default;
    virtual ~TapiComm() = default;

    // The line names, each followed by "@@#@@"; what does not fit is cut.
    // 0 on success.
    long GetDeviceList(char* list, platform::DWORD size, platform::DWORD* length);
    long OpenLine(const char* name);
    static long CloseLine();
    long MakeCall(const char* number);
    void RegisterWindowForEvents(platform::HWND wnd);
};
