#pragma once

#include <string>
#include <vector>

#include "platform/Messages.h"

// Top-level windows across the processes of one user: what FindWindow,
// EnumWindows and a message to another program's window need.
//
// Each process that has a published window (MessageTarget::Kind::TopLevel with
// a title) listens on one Unix socket, $XDG_RUNTIME_DIR/vw-<uid>/<pid>.sock, in
// a 0700 folder of the user. Both ends check the peer with SO_PEERCRED: the
// server serves only its own user (or root), the client talks only to a server
// of its own user. A window of another process gets a handle of this process,
// the same one each time it is found; PostMessage, SendMessage(Timeout) and
// ShowWindow on it go over the socket. Sending waits for the handler's result;
// when the peer ends inside its handler (end of file before the answer), the
// message counts as handled with result 0. Only numbers travel, so a pointer
// in a parameter means nothing to the other side. Sockets left by crashed
// processes are removed by the next search.
//
// Only this program's own windows are found: windows of other programs (a
// browser showing help) are not seen.
namespace platform {

enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
    // Our own: the request SetForegroundWindow makes of the window.
    SW_FOREGROUND = 0x100,
};

struct WindowInfo {
    HWND hwnd{};
    DWORD processId = 0;
    std::string title;
    std::string className;
};

// Published windows of this process first, then those of the others.
std::vector<WindowInfo> EnumWindows();
// Title and class compared without regard to case; null or empty matches any.
HWND FindWindow(const char* className, const char* title);
std::string GetWindowText(HWND hwnd);
// A window's last active popup; our windows have none of their own, so the
// window itself.
HWND GetLastActivePopup(HWND hwnd);
// Asks the window's owner thread to show it (OnShowRequest); true when asked.
bool ShowWindow(HWND hwnd, int showCommand);
bool SetForegroundWindow(HWND hwnd);

}  // namespace platform
