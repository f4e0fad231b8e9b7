#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Messages.h"

class QObject;

// Inside the message layer: the queue of one thread and the table of window
// handles. Not for use outside platform/.
namespace platform {
class MessageTarget;
}

namespace platform::detail {

class ThreadQueue;
// Set once the display has gone (LeaveWindowSystem): no pump runs Qt's events.
bool WindowSystemLeft();
using Payload = std::shared_ptr<const void>;

// One sent message (or a call to run on the owner thread) waiting for or
// being served by the receiving thread.
struct SentMessage {
    enum State { Waiting, Running, Done, Withdrawn };
    HWND hwnd{};
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> call;                            // instead of a message
    std::atomic<int> state{Waiting};
    bool handled = false;                                  // a live target took it
    LRESULT result = 0;
    std::shared_ptr<ThreadQueue> sender;                   // blocked sender to wake
    std::function<void(bool handled, LRESULT)> onDone;     // for senders that do not block
};

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    using Clock = std::chrono::steady_clock;
    // What timers are due by: the steady clock, plus what a test's
    // clock::Advance has moved on.
    static Clock::time_point TimerNow();

    // The calling thread's queue, made on first use.
    static std::shared_ptr<ThreadQueue> Current();
    static std::shared_ptr<ThreadQueue> Find(DWORD threadId);
    static std::shared_ptr<ThreadQueue> OwnerOfThreadTimer(UINT_PTR id);

    ThreadQueue();
    ~ThreadQueue();

    DWORD Id() const { return m_id; }
    bool IsCurrent() const { return std::this_thread::get_id() == m_thread; }
    bool Closed() const;

    // Any thread.
    bool Post(const MSG& msg, Payload payload = {});
    void PostQuit(int exitCode);
    bool Enqueue(const std::shared_ptr<SentMessage>& sent);
    bool Withdraw(const std::shared_ptr<SentMessage>& sent);
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    // The procedure of a running timer of this queue; null for none.
    TIMERPROC TimerProc(HWND hwnd, UINT_PTR id) const;
    void ForgetWindow(HWND hwnd);  // its timers and queued messages
    void Wake();

    // Owner thread only.
    bool ServeOneSent();
    bool Peek(MSG& out, HWND filter, UINT min, UINT max, bool remove, bool takeQuit, Payload* payload);
    bool HasWork(bool countQuit);
    // Waits until something is queued, a timer is due, done() holds or the deadline passes.
    void WaitForWork(Clock::time_point deadline, const std::function<bool()>& done = {});
    // Blocks while serving only sent messages, until done() holds or the deadline passes.
    bool ServeSentUntil(const std::function<bool()>& done, Clock::time_point deadline);
    void DispatchHeld(const MSG& msg, const Payload& payload);
    void KeepPayload(const MSG& msg, Payload payload);
    void ReleasePayload(const MSG& msg);
    void Close();

    ThreadMessageHook m_hook = nullptr;
    std::function<void(const MSG&)> m_threadHandler;  // a WorkerThread's own handling

    // Qt integration (owner thread).
    bool HasQt() const { return m_driver != nullptr && !WindowSystemLeft(); }
    void AttachQtIfRunning();
    void OnQtWake();
    // While our own pump runs Qt events, the Qt side must not dispatch.
    void BeginDeferQt();
    void EndDeferQt();
    void MarkDone(SentMessage& sent);

private:
    struct Posted {
        MSG msg;
        Payload payload;
    };
    struct Timer {
        HWND hwnd{};
        UINT_PTR id = 0;
        std::chrono::nanoseconds period{};
        Clock::time_point due{};
        TIMERPROC proc = nullptr;
    };

    bool HasWorkLocked(bool countQuit) const;
    std::optional<Clock::time_point> NextDueLocked() const;
    void ArmQtTimer();
    void FailAll(std::deque<std::shared_ptr<SentMessage>>& sent);

    const DWORD m_id;
    const std::thread::id m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    std::deque<Posted> m_posted;
    std::vector<Timer> m_timers;
    bool m_quit = false;
    int m_quitCode = 0;
    bool m_closed = false;
    bool m_qtWakePending = false;
    bool m_qtWakeDeferred = false;
    int m_deferQt = 0;
    QObject* m_driver = nullptr;
    std::deque<Posted> m_retrieved;  // payloads of messages handed out by PeekMessage, until dispatched
};

// Marks a SentMessage done and wakes or calls back its sender.
void Complete(const std::shared_ptr<SentMessage>& sent, bool handled, LRESULT result);

// The window table.
struct WindowRecord {
    HWND hwnd{};
    MessageTarget* target = nullptr;
    std::weak_ptr<ThreadQueue> owner;
    bool topLevel = false;
    std::string title;
    std::string className;
    // A window of another process of this user.
    bool remote = false;
    int pid = 0;
    uint32_t remoteId = 0;
};

HWND AddWindow(MessageTarget* target, bool topLevel);
void RemoveWindow(HWND hwnd);
std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd);
void SetWindowTitle(HWND hwnd, const std::string& title);
void SetWindowClass(HWND hwnd, const std::string& className);
// Published windows of this process: top-level, with a title.
std::vector<WindowRecord> PublishedWindows();
// The handle this process uses for a window of another process.
HWND ProxyFor(int pid, uint32_t remoteId, const std::string& title, const std::string& className);

// Sends without blocking: done(handled, result) runs on the owner thread (or
// at once when the window is gone).
void SendAsync(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void(bool, LRESULT)> done);
// Runs call on the window's owner thread; false when the window is gone.
bool RunOnOwner(HWND hwnd, std::function<void(MessageTarget&)> call);

}  // namespace platform::detail
