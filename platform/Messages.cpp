/*
 * Offers the Windows-style calls for posting, sending and pumping messages on top of the thread
 * queues and the window table. A send runs the handler directly on the same thread, queues it and
 * waits for another thread, or passes it to the remote layer for a window of another process. The
 * pump functions serve sent messages first, then take a posted message, a due timer or quit, and
 * run Qt's events alongside while the window system is there. Payloads of retrieved messages stay
 * alive until DispatchMessage releases them.
 */
#include "platform/Messages.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "platform/Clock.h"
#include "platform/LastError.h"
#include "platform/MessageBox.h"
#include "platform/MessageCore.h"
#include "platform/MessageTarget.h"
#include "platform/RemoteWindows.h"

namespace platform {
namespace {

using detail::Payload;
using detail::SentMessage;
using detail::ThreadQueue;
using SteadyTime = ThreadQueue::Clock::time_point;

SteadyTime DeadlineAfter(uint32_t programMs)
{
    // Infinite is a time point 365 days ahead: it stays finite, so the clock arithmetic done with
    // it while waiting cannot overflow.
    if (programMs == INFINITE)
        return ThreadQueue::Clock::now() + std::chrono::hours(24 * 365);
    return ThreadQueue::Clock::now() + std::chrono::duration_cast<ThreadQueue::Clock::duration>(clock::ToRealMs(programMs));
}

enum class SendOutcome { Handled, NoWindow, TimedOut, Refused };

SendOutcome SendLocal(const detail::WindowRecord& window, UINT msg, WPARAM wParam, LPARAM lParam, uint32_t timeoutMs,
                      LRESULT* result)
{
    auto owner = window.owner.lock();
    if (!owner || !window.target)
        return SendOutcome::NoWindow;
    // On the owner's own thread the handler is called directly, ahead of anything queued, and the
    // timeout does not apply. Queueing it would leave the thread waiting for itself.
    if (owner->IsCurrent()) {
        *result = window.target->WindowProc(msg, wParam, lParam);
        return SendOutcome::Handled;
    }
    auto me = ThreadQueue::Current();
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = window.hwnd;
    sent->msg = msg;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = me;
    if (!owner->Enqueue(sent))
        return SendOutcome::NoWindow;
    // While waiting, serve what other threads send to us: two threads sending
    // to each other must not hang.
    if (!me->ServeSentUntil([&] { return sent->state == SentMessage::Done; }, DeadlineAfter(timeoutMs))) {
        // Takes the message back if it has not been started. If it is already running, the handler
        // finishes later and writes to the SentMessage, which its shared reference keeps alive,
        // and nobody reads that result.
        owner->Withdraw(sent);
        return SendOutcome::TimedOut;
    }
    *result = sent->result;
    // Done alone does not mean success: the window may have gone, or its thread ended, before the
    // message was served.
    return sent->handled ? SendOutcome::Handled : SendOutcome::NoWindow;
}

SendOutcome Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, uint32_t timeoutMs, LRESULT* result)
{
    *result = 0;
    auto window = detail::FindWindowRecord(hwnd);
    if (!window)
        return SendOutcome::NoWindow;
    if (window->remote) {
        // An infinite timeout is replaced by a fixed bound for another process, so SendMessage to
        // a remote window can return without an answer, with result 0.
        switch (detail::RemoteSend(*window, msg, wParam, lParam, timeoutMs == INFINITE ? kRemoteSendBoundMs : timeoutMs,
                                   result)) {
        case detail::RemoteOutcome::Handled: return SendOutcome::Handled;
        case detail::RemoteOutcome::NoWindow: return SendOutcome::NoWindow;
        case detail::RemoteOutcome::TimedOut: return SendOutcome::TimedOut;
        case detail::RemoteOutcome::Refused: return SendOutcome::Refused;
        }
    }
    return SendLocal(*window, msg, wParam, lParam, timeoutMs, result);
}

bool PostWithPayload(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, Payload payload)
{
    MSG m{hwnd, msg, wParam, lParam, clock::TickCount()};
    // Without a window the message goes to the calling thread's own queue, where DispatchHeld
    // gives it to the thread's handler or hook.
    if (!hwnd) {
        ThreadQueue::Current()->Post(m, std::move(payload));
        return true;
    }
    auto window = detail::FindWindowRecord(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (window->remote)
        return detail::RemotePost(*window, msg, wParam, lParam);
    auto owner = window->owner.lock();
    if (!owner || !owner->Post(m, std::move(payload))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

// Our pump runs Qt's events; the Qt side then must leave our messages to us.
class DeferQt {
public:
    // Without this, processEvents would deliver the wake event, and OnQtWake would take and
    // dispatch the very message the pump's caller is waiting to receive.
    explicit DeferQt(ThreadQueue& q) : m_q(q) { m_q.BeginDeferQt(); }
    ~DeferQt() { m_q.EndDeferQt(); }

private:
    ThreadQueue& m_q;
};

}  // namespace

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PostWithPayload(hwnd, msg, wParam, lParam, {});
}

bool PostMessageCopy(HWND hwnd, UINT msg, WPARAM wParam, const std::string& text)
{
    auto copy = std::make_shared<const std::string>(text);
    // The pointer is taken before the move; moving a shared_ptr leaves the string where it is. It
    // stays valid until the handler has returned, so a receiver that needs the text longer must
    // copy it.
    LPARAM lParam = reinterpret_cast<LPARAM>(copy->c_str());
    return PostWithPayload(hwnd, msg, wParam, lParam, std::move(copy));
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    Send(hwnd, msg, wParam, lParam, INFINITE, &result);
    return result;
}

bool SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT /*flags*/, UINT timeoutMs,
                        LRESULT* result)
{
    LRESULT r = 0;
    SendOutcome outcome = Send(hwnd, msg, wParam, lParam, timeoutMs, &r);
    // Written on failure too, as 0 or whatever the send left there, so the caller must go by the
    // return value.
    if (result)
        *result = r;
    switch (outcome) {
    case SendOutcome::Handled: return true;
    case SendOutcome::TimedOut: SetLastError(ERROR_TIMEOUT); return false;
    case SendOutcome::NoWindow: SetLastError(ERROR_INVALID_WINDOW_HANDLE); return false;
    case SendOutcome::Refused: SetLastError(ERROR_ACCESS_DENIED); return false;
    }
    return false;
}

bool PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A thread is found only once it has a queue, which its first call to GetCurrentThreadId or
    // another function using Current makes. Before that, and after it has ended, the post fails.
    auto q = ThreadQueue::Find(threadId);
    if (!q || !q->Post(MSG{HWND{}, msg, wParam, lParam, clock::TickCount()})) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    return true;
}

void PostQuitMessage(int exitCode) { ThreadQueue::Current()->PostQuit(exitCode); }

DWORD GetCurrentThreadId() { return ThreadQueue::Current()->Id(); }

UINT RegisterWindowMessage(const std::string& name)
{
    if (name.empty())
        return 0;
    // FNV-1a: fixed, so every process and every build agrees.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        // Upper-casing makes names that differ only in case give the same number; the unsigned
        // char in the loop keeps the argument of toupper in its valid range.
        h ^= static_cast<uint32_t>(std::toupper(c));
        h *= 16777619u;
    }
    // The + 1 makes the last number of the range reachable as well.
    return kFirstRegisteredMessage + h % (kLastRegisteredMessage - kFirstRegisteredMessage + 1);
}

HeldMessages::HeldMessages() : m_queue(ThreadQueue::Current())
{
    // While this object lives, OnQtWake on this thread only notes that it was called; the
    // destructor asks for the wake again, so nothing queued in between is forgotten.
    static_cast<ThreadQueue*>(m_queue.get())->BeginDeferQt();
}

HeldMessages::~HeldMessages() { static_cast<ThreadQueue*>(m_queue.get())->EndDeferQt(); }

bool PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT removeFlags)
{
    auto q = ThreadQueue::Current();
    const bool remove = removeFlags & PM_REMOVE;
    // A look without PM_REMOVE does not run Qt's events. The deferral ends before the queue is
    // read, and a wake held back by it is posted again, so what this call leaves behind can still
    // be delivered by Qt.
    if (q->HasQt() && remove) {
        DeferQt defer(*q);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Sent messages are served here and never handed to the caller; their senders are blocked
    // until they have run.
    while (q->ServeOneSent()) {
    }
    Payload payload;
    if (!q->Peek(*msg, hwnd, min, max, remove, true, &payload))
        return false;
    if (remove)
        q->KeepPayload(*msg, std::move(payload));
    return true;
}

bool GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max)
{
    auto q = ThreadQueue::Current();
    const bool filtered = hwnd || min || max;
    for (;;) {
        while (q->ServeOneSent()) {
        }
        Payload payload;
        if (q->Peek(*msg, hwnd, min, max, true, true, &payload)) {
            // The caller gets only the MSG, so the payload its lParam may point into is kept by
            // the queue until the message is dispatched.
            q->KeepPayload(*msg, std::move(payload));
            // Quit fills in msg as well, so the caller can read the exit code from wParam after
            // the loop has ended.
            return msg->message != WM_QUIT;
        }
        if (q->HasQt()) {
            DeferQt defer(*q);
            // Sleeps until Qt has an event; the wake event posted by ThreadQueue::Wake is one, so
            // a message from another thread ends the wait and the loop looks again.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        } else {
            // A filter can leave other messages queued; look again now and then.
            q->WaitForWork(filtered ? DeadlineAfter(10) : DeadlineAfter(INFINITE));
        }
    }
}

LRESULT DispatchMessage(const MSG* msg)
{
    auto q = ThreadQueue::Current();
    LRESULT result = 0;
    // A timer's procedure comes from the timer table: lParam holds whatever
    // the poster of a WM_TIMER wrote there.
    TIMERPROC proc = msg->message == WM_TIMER ? q->TimerProc(msg->hwnd, msg->wParam) : nullptr;
    // If the timer was killed after its WM_TIMER was taken, no procedure is found: a window
    // timer's message then goes to WindowProc, and one without a window does nothing.
    if (proc) {
        proc(msg->hwnd, WM_TIMER, msg->wParam, clock::TickCount());
    } else if (msg->hwnd) {
        auto window = detail::FindWindowRecord(msg->hwnd);
        // A message for a window of another thread is dropped with result 0, so that a target's
        // handler runs only on its own thread.
        if (window && window->target && window->owner.lock() == q)
            result = window->target->WindowProc(msg->message, msg->wParam, msg->lParam);
    }
    // Comes after the handler, which may still read the text lParam points to.
    q->ReleasePayload(*msg);
    return result;
}

bool TranslateMessage(const MSG* /*msg*/) { return false; }

bool WaitMessage(uint32_t timeoutMs)
{
    auto q = ThreadQueue::Current();
    q->WaitForWork(DeadlineAfter(timeoutMs));
    // False means the timeout passed with nothing to do; a pending quit counts as work.
    return q->HasWork(true);
}

namespace detail {
namespace {
std::atomic<bool> g_windowSystemLeft{false};
}  // namespace

// Relaxed is enough, as the flag stands alone and no other data is read on the strength of it.
bool WindowSystemLeft() { return g_windowSystemLeft.load(std::memory_order_relaxed); }
}  // namespace detail

void LeaveWindowSystem()
{
    // From here on HasQt is false for each queue, so the pumps stop running Qt's events and
    // GetMessage waits on the condition variable instead.
    detail::g_windowSystemLeft = true;
    SetMessageBoxDisplay({});
}

bool PumpWaitingMessages()
{
    auto q = ThreadQueue::Current();
    if (q->HasQt())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (;;) {
        if (q->ServeOneSent())
            continue;
        MSG msg;
        Payload payload;
        // Quit is not taken, so its flag stays set and the thread's outer message loop still sees
        // it.
        if (!q->Peek(msg, HWND{}, 0, 0, true, false, &payload))
            break;
        q->DispatchHeld(msg, payload);
    }
    MSG quit;
    // False tells the caller that quit is pending; it is only looked at, not removed.
    return !q->Peek(quit, HWND{}, WM_QUIT, WM_QUIT, false, true, nullptr);
}

bool IsWindow(HWND hwnd)
{
    auto window = detail::FindWindowRecord(hwnd);
    if (!window)
        return false;
    return window->remote ? detail::RemoteAlive(*window) : true;
}

MessageTarget* GetWindowTarget(HWND hwnd)
{
    auto window = detail::FindWindowRecord(hwnd);
    if (!window || window->remote)
        return nullptr;
    auto owner = window->owner.lock();
    // Other threads get null: a target is destroyed on its owner thread, so a raw pointer could
    // become invalid at any moment elsewhere.
    return owner && owner->IsCurrent() ? window->target : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    auto window = detail::FindWindowRecord(hwnd);
    // Always written when given, with 0 for an unknown handle. For a remote window the process id
    // is known but the thread id returned is 0.
    if (processId)
        *processId = window ? static_cast<DWORD>(window->remote ? window->pid : ::getpid()) : 0;
    if (!window || window->remote)
        return 0;
    auto owner = window->owner.lock();
    return owner ? owner->Id() : 0;
}

// Applies to the calling thread only, and DispatchHeld uses it only where the queue has no
// m_threadHandler.
void SetThreadMessageHook(ThreadMessageHook hook) { ThreadQueue::Current()->m_hook = hook; }

}  // namespace platform
