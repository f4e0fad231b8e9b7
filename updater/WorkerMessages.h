#pragma once

#include "platform/Messages.h"

// What the install and uninstall workers tell their view, by window message.
constexpr platform::UINT UWM_SETPROGRESS = platform::WM_USER + 16;
constexpr platform::UINT UWM_STEPPROGRESS = platform::WM_USER + 32;
// lParam points to the status text (a copy the message owns).
constexpr platform::UINT UWM_SETSTATUSTEXT = platform::WM_USER + 48;
// wParam 1 success, 0 failure; lParam 1 when scripts for files in use wait.
constexpr platform::UINT UWM_ENDOFTHREAD = platform::WM_USER + 64;
constexpr platform::UINT UWM_SHOWDETAILS = platform::WM_USER + 96;
// Close the programs that use the components, then answer with SetReadyCode.
constexpr platform::UINT UWM_CLOSEAPPS = platform::WM_USER + 128;
