#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/WinTypes.h"

// Window messages between threads of one process and, for published
// top-level windows, between processes of one user.
//
// Every thread that owns message targets or asks for a queue has one message
// queue of our own: sent messages (served first), posted messages, WM_QUIT and
// the thread's timers. On a thread that runs Qt's event loop (the GUI thread)
// the queue is fed into that loop, one message per Qt event, so messages and
// timers keep arriving inside modal dialogs, message boxes and nested loops.
// Threads without Qt pump with GetMessage or PeekMessage; a blocking call on
// any thread may run PumpWaitingMessages to serve its thread's messages.
//
// SendMessage to a target of the calling thread calls its WindowProc at once.
// To a target of another thread it queues the message and blocks until the
// owner has handled it; while blocked the caller serves messages that other
// threads send to it, so two threads sending to each other do not deadlock.
// The owner serves sent messages whenever it pumps, inside Qt's loop, and
// while it waits for a worker thread to stop. A send that must not wait for
// ever uses SendMessageTimeout; a sender that cannot rely on the receiver
// pumping (a worker that its receiver waits for) posts a copy with
// PostMessageCopy instead.
//
// A message to a handle whose window is gone is dropped: posting fails with
// ERROR_INVALID_WINDOW_HANDLE, sending answers 0, a queued message to it is
// discarded when its turn comes.
//
// Another process gets through only with the few messages our programs
// exchange (ForeignMessages.h); any other is refused: posting and
// SendMessageTimeout fail with ERROR_ACCESS_DENIED, SendMessage answers 0.
// DispatchMessage takes a WM_TIMER's procedure from the timer table, never
// from lParam.
namespace platform {

enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUERYENDSESSION = 0x0011,
    WM_QUIT = 0x0012,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_TIMECHANGE = 0x001E,
    WM_QUERYDRAGICON = 0x0037,
    WM_HELP = 0x0053,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_POWERBROADCAST = 0x0218,
    WM_USER = 0x0400,
    WM_APP = 0x8000,
};

// Registered message numbers lie in this range, as on Windows.
constexpr UINT kFirstRegisteredMessage = 0xC000;
constexpr UINT kLastRegisteredMessage = 0xFFFF;

// PeekMessage
enum : UINT { PM_NOREMOVE = 0x0, PM_REMOVE = 0x1, PM_NOYIELD = 0x2 };
// SendMessageTimeout
enum : UINT { SMTO_NORMAL = 0x0, SMTO_BLOCK = 0x1, SMTO_ABORTIFHUNG = 0x2 };

struct MSG {
    HWND hwnd{};
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
};

using TIMERPROC = void (*)(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);

// Queued for the window's owner thread; any thread may post.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Posts msg with lParam pointing to a private copy of text (NUL-terminated),
// valid while the message is handled and freed after it. The stand-in for a
// synchronous send of a text that lives on the sender's stack.
bool PostMessageCopy(HWND hwnd, UINT msg, WPARAM wParam, const std::string& text);

// Handled before it returns (see above). To another process: bounded by
// kRemoteSendBound of program time; a peer that ends inside its handler
// counts as handled with result 0.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
constexpr uint32_t kRemoteSendBoundMs = 20000;
// Gives up after timeoutMs of program time: false with ERROR_TIMEOUT. A
// message not yet started is withdrawn, so its handler never runs late;
// one already running finishes without the caller.
bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                        LRESULT* result);

// Thread messages (hwnd 0) go to the thread's queue: a WorkerThread handles
// them; on the GUI thread a hook set with SetThreadMessageHook does.
bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
DWORD GetCurrentThreadId();

// The same name gives the same number in every process: a hash of the name
// (case-insensitive, as Windows atoms are) into 0xC000-0xFFFF. 0 for an
// empty name.
UINT RegisterWindowMessage(const std::string& name);

// Sent messages are served first; then posted messages in order; then a due
// timer. A WM_QUIT is answered only when nothing else is queued. hwnd 0
// filters nothing; min and max 0 take every number.
bool PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT removeFlags);
// Blocks until a message comes; false for WM_QUIT (its wParam holds the code).
bool GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);
// Calls the target's WindowProc (or the timer's procedure); 0 for a dead target.
LRESULT DispatchMessage(const MSG* msg);
bool TranslateMessage(const MSG* msg);
// Blocks until the calling thread's queue has something, at most timeoutMs.
bool WaitMessage(uint32_t timeoutMs = INFINITE);
// Serves everything waiting on the calling thread (Qt events too on a Qt
// thread) and returns; what long blocking calls run in their loops. False when
// a WM_QUIT is waiting (it stays queued).
bool PumpWaitingMessages();
// The display went away under the program (its X server ended): the window
// system's next look at its dead connection would end the process, so from
// now on no pump of any thread hands it control. The program's own
// messages, timers and sent messages are still served; message boxes take
// their default answers.
void LeaveWindowSystem();

bool IsWindow(HWND hwnd);
class MessageTarget;
// The object behind a window of this process that belongs to the calling
// thread; null for another process's window, another thread's, or one gone.
MessageTarget* GetWindowTarget(HWND hwnd);
// The process and our thread id of a window (for a window of another process
// the thread id is 0).
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

// While one lives, Qt's own event processing on the calling thread (a
// splash window's show runs it) hands none of the thread's messages or due
// timers to their windows; they come after it ends, in their order. Our own
// pumps (GetMessage, PeekMessage, modal loops) still deliver.
class HeldMessages {
public:
    HeldMessages();
    ~HeldMessages();
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

private:
    std::shared_ptr<void> m_queue;
};

// Thread messages that reach a thread which is not a WorkerThread.
using ThreadMessageHook = void (*)(const MSG& msg);
void SetThreadMessageHook(ThreadMessageHook hook);

}  // namespace platform
