#pragma once

#include "platform/Messages.h"

// Window timers by numeric id and thread timers without a window.
//
// A window timer belongs to the window's owner thread and arrives there as
// WM_TIMER (wParam the id), or calls its procedure. Setting an id that runs
// already restarts it with the new period. A thread timer (hwnd 0) belongs to
// the calling thread; its id is new unless an id of a running thread timer of
// that thread is given, which restarts it. Thread timer ids are unique in the
// process, so a map from id to object can find the owner.
//
// Periods are program time: under a clock time scale they run faster. A
// timer keeps its schedule (each deadline is the previous one plus the
// period, however late the last one was handled); like Windows, periods
// missed meanwhile yield one WM_TIMER, not a burst, and timers come after
// posted messages. Any thread may set or kill any timer.
namespace platform {

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
bool KillTimer(HWND hwnd, UINT_PTR id);

}  // namespace platform
