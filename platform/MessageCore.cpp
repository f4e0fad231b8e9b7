/*
 * Keeps one message queue per thread and one process-wide table of window handles, which tells a
 * sender which queue to use. Other threads add sent messages, posted messages, timers or a quit
 * request under the queue's own lock and then call Wake, and the owner thread takes them out and
 * runs the handlers with no lock held. Wake reaches the owner by a condition variable and, where
 * the thread has a Qt event loop, by a custom event that leads to OnQtWake. Sent work ends in
 * Complete, which wakes a blocked sender or runs a callback. A closing queue refuses new work and
 * fails the sent work it still holds.
 */
#include "platform/MessageCore.h"

#include <algorithm>
#include <map>
#include <vector>
#include <unordered_map>

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include "platform/Clock.h"
#include "platform/MessageTarget.h"

namespace platform::detail {
namespace {

using namespace std::chrono;

// Windows never fires a timer faster than this.
constexpr UINT kMinTimerMs = 10;
// Handles of windows of this process and proxies of other processes' windows
// share one number space; thread timer ids get their own.
constexpr UINT_PTR kFirstThreadTimerId = 0x7F00;

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Feeds a thread's queue into the Qt event loop of that thread.
class QtQueueDriver : public QObject {
public:
    explicit QtQueueDriver(ThreadQueue* queue) : m_queue(queue)
    {
        // Single shot because ArmQtTimer works out a new delay after each wake; a repeating timer
        // would go on firing for a due time that has passed.
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { m_queue->OnQtWake(); });
    }
    bool event(QEvent* e) override
    {
        if (e->type() != kWakeEvent)
            return QObject::event(e);
        m_queue->OnQtWake();
        return true;
    }
    QTimer m_timer;

private:
    // Not owning: the queue deletes this driver in its destructor, so the pointer stays valid for
    // as long as the driver lives.
    ThreadQueue* m_queue;
};

struct Threads {
    // Lock order: SetTimer and KillTimer take this while they hold a queue's m_lock, so code that
    // holds this one must not take an m_lock.
    std::mutex lock;
    // Weak, so that being listed does not keep a queue alive after its thread has ended; a lookup
    // can therefore yield null even when the id is found.
    std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> byId;
    std::atomic<UINT_PTR> nextThreadTimer{kFirstThreadTimerId};
    std::unordered_map<UINT_PTR, std::weak_ptr<ThreadQueue>> threadTimers;
};

Threads& T()
{
    static Threads* t = new Threads;  // never destroyed: threads that outlive main still post
    return *t;
}

struct Windows {
    // No queue lock is taken while this one is held: AddWindow gets its queue first, and
    // RemoveWindow lets go before it calls ForgetWindow.
    std::mutex lock;
    std::map<uint32_t, std::shared_ptr<WindowRecord>> byHandle;
    std::map<std::pair<int, uint32_t>, HWND> proxies;
    // Only ever counts up, for own windows and proxies alike, so a stale handle does not come to
    // mean a newer window.
    uint32_t next = 0x10;
};

Windows& W()
{
    // Never destroyed either, so a target with static lifetime can still retire its handle while
    // the process exits.
    static Windows* w = new Windows;
    return *w;
}

// A test's step of the clock makes timers due as the real time would:
// every queue looks at its timers again.
void WakeAllQueues()
{
    // Strong references are collected first and woken after the lock is released. Wake takes each
    // queue's m_lock, and doing that under T().lock would reverse the order SetTimer uses and
    // could deadlock.
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard lock(T().lock);
        for (const auto& [id, queue] : T().byId)
            if (auto q = queue.lock())
                queues.push_back(std::move(q));
    }
    for (const auto& q : queues)
        q->Wake();
}

// The thread's own queue, closed when the thread ends.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    // Other threads may still hold references, so the queue can outlive its thread. Closing it
    // here, rather than relying on destruction, is what makes their later posts fail and releases
    // senders that are still waiting.
    ~QueueHolder()
    {
        if (queue)
            queue->Close();
    }
};
thread_local QueueHolder t_queue;

}  // namespace

ThreadQueue::Clock::time_point ThreadQueue::TimerNow()
{
    return Clock::now() + duration_cast<Clock::duration>(clock::AdvancedAsReal());
}

std::shared_ptr<ThreadQueue> ThreadQueue::Current()
{
    // A function-local static, so the hook is installed once, by whichever thread asks for a queue
    // first.
    static const bool hooked = (clock::SetAdvanceHook(&WakeAllQueues), true);
    (void)hooked;
    if (!t_queue.queue) {
        t_queue.queue = std::make_shared<ThreadQueue>();
        std::lock_guard lock(T().lock);
        // Assignment rather than insertion: if the system has reused a thread id, the new queue
        // replaces the entry of the ended thread.
        T().byId[t_queue.queue->Id()] = t_queue.queue;
    }
    // Tried on each call because a thread may use its queue before its Qt event dispatcher exists;
    // once a driver is there this returns at once.
    t_queue.queue->AttachQtIfRunning();
    return t_queue.queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::OwnerOfThreadTimer(UINT_PTR id)
{
    std::lock_guard lock(T().lock);
    auto it = T().threadTimers.find(id);
    return it == T().threadTimers.end() ? nullptr : it->second.lock();
}

std::shared_ptr<ThreadQueue> ThreadQueue::Find(DWORD threadId)
{
    std::lock_guard lock(T().lock);
    auto it = T().byId.find(threadId);
    return it == T().byId.end() ? nullptr : it->second.lock();
}

ThreadQueue::ThreadQueue() : m_id(static_cast<DWORD>(::gettid())), m_thread(std::this_thread::get_id()) {}

ThreadQueue::~ThreadQueue() { delete m_driver; }

bool ThreadQueue::Closed() const
{
    std::lock_guard lock(m_lock);
    return m_closed;
}

void ThreadQueue::AttachQtIfRunning()
{
    if (m_driver || !QCoreApplication::instance())
        return;
    QThread* thread = QThread::currentThread();
    if (!thread->eventDispatcher())
        return;
    // Made on the calling thread, which gives the driver that thread's affinity, so its events and
    // timer run there.
    m_driver = new QtQueueDriver(this);
    // Work queued before the driver existed posted no Qt event; this wake makes up for it.
    Wake();
}

void ThreadQueue::Wake()
{
    bool postQt = false;
    {
        std::lock_guard lock(m_lock);
        // Notified under the lock, so a waiter is either already waiting or has yet to check its
        // condition and will see the new work.
        m_cv.notify_all();
        // At most one wake event is outstanding: a hundred posts before the loop runs make one
        // event. OnQtWake clears the flag and asks for another wake if work is left.
        if (m_driver && !m_qtWakePending && !m_closed) {
            m_qtWakePending = true;
            postQt = true;
        }
    }
    if (postQt)
        QCoreApplication::postEvent(m_driver, new QEvent(kWakeEvent));
}

bool ThreadQueue::Post(const MSG& msg, Payload payload)
{
    {
        std::lock_guard lock(m_lock);
        // Checked under the same lock that Close sets it under, so a message is either refused
        // here or seen by Close, and cannot be left behind in a dead queue.
        if (m_closed)
            return false;
        m_posted.push_back({msg, std::move(payload)});
    }
    Wake();
    return true;
}

void ThreadQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard lock(m_lock);
        // Quit is a flag and not a queued message: Peek reports it only after posted messages and
        // due timers, and a second call before it is taken just replaces the exit code.
        m_quit = true;
        m_quitCode = exitCode;
    }
    Wake();
}

bool ThreadQueue::Enqueue(const std::shared_ptr<SentMessage>& sent)
{
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return false;
        m_sent.push_back(sent);
    }
    Wake();
    return true;
}

bool ThreadQueue::Withdraw(const std::shared_ptr<SentMessage>& sent)
{
    std::lock_guard lock(m_lock);
    // Only work still waiting can be taken back. Once ServeOneSent has popped it under this lock
    // the search fails, and the handler runs to its end.
    auto it = std::find(m_sent.begin(), m_sent.end(), sent);
    if (it == m_sent.end())
        return false;
    m_sent.erase(it);
    sent->state = SentMessage::Withdrawn;
    return true;
}

UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    // The floor applies before the conversion to real time, so a request for 1 ms is treated as 10
    // ms.
    auto period = duration_cast<nanoseconds>(clock::ToRealMs(std::max(elapseMs, kMinTimerMs)));
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return 0;
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && (hwnd || id); });
        if (it == m_timers.end()) {
            if (!hwnd) {
                // The caller's id is dropped for a thread timer that was not found; the caller
                // must keep the returned one to kill it. Recording the owner lets
                // OwnerOfThreadTimer find this queue from the id alone.
                id = T().nextThreadTimer++;
                std::lock_guard threads(T().lock);
                T().threadTimers[id] = weak_from_this();
            }
            m_timers.push_back({hwnd, id, period, TimerNow() + period, proc});
        } else {
            it->period = period;
            it->due = TimerNow() + period;
            it->proc = proc;
        }
    }
    Wake();
    return id;
}

bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    if (!hwnd) {
        std::lock_guard threads(T().lock);
        T().threadTimers.erase(id);
    }
    return true;
}

TIMERPROC ThreadQueue::TimerProc(HWND hwnd, UINT_PTR id) const
{
    std::lock_guard lock(m_lock);
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return it == m_timers.end() ? nullptr : it->proc;
}

void ThreadQueue::ForgetWindow(HWND hwnd)
{
    // Declared before the lock guard and so destroyed after it. Sent messages stay queued:
    // ServeOneSent finds no record for them and completes them as not handled, which frees their
    // senders.
    std::deque<Posted> dropped;  // payloads are freed outside the lock
    std::lock_guard lock(m_lock);
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    for (auto it = m_posted.begin(); it != m_posted.end();) {
        if (it->msg.hwnd == hwnd) {
            dropped.push_back(std::move(*it));
            it = m_posted.erase(it);
        } else {
            ++it;
        }
    }
}

// The caller must hold m_lock; the mutex is not recursive, so calling HasWork from inside the lock
// would deadlock.
bool ThreadQueue::HasWorkLocked(bool countQuit) const
{
    if (!m_sent.empty() || !m_posted.empty() || (countQuit && m_quit))
        return true;
    auto now = TimerNow();
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.due <= now; });
}

bool ThreadQueue::HasWork(bool countQuit)
{
    std::lock_guard lock(m_lock);
    return HasWorkLocked(countQuit);
}

std::optional<ThreadQueue::Clock::time_point> ThreadQueue::NextDueLocked() const
{
    std::optional<Clock::time_point> next;
    for (const Timer& t : m_timers)
        if (!next || t.due < *next)
            next = t.due;
    return next;
}

bool ThreadQueue::ServeOneSent()
{
    std::shared_ptr<SentMessage> sent;
    {
        std::lock_guard lock(m_lock);
        if (m_sent.empty())
            return false;
        sent = m_sent.front();
        m_sent.pop_front();
        // Set in the same locked section as the removal, so Withdraw sees the message as either
        // waiting or gone. The lock is released before the handler runs, because handlers post to
        // and set timers on this very queue.
        sent->state = SentMessage::Running;
    }
    if (sent->call) {
        sent->call();
        Complete(sent, true, 0);
        return true;
    }
    auto rec = FindWindowRecord(sent->hwnd);
    // The window may have been destroyed since the message was queued. It is then completed as not
    // handled, so the sender does not go on waiting.
    if (!rec || !rec->target || rec->owner.lock().get() != this) {
        Complete(sent, false, 0);
        return true;
    }
    LRESULT r = rec->target->WindowProc(sent->msg, sent->wParam, sent->lParam);
    Complete(sent, true, r);
    return true;
}

bool ThreadQueue::Peek(MSG& out, HWND filter, UINT min, UINT max, bool remove, bool takeQuit, Payload* payload)
{
    // 0 and 0 mean no range, as in the Windows API; otherwise both ends are included.
    auto inRange = [&](UINT m) { return (min == 0 && max == 0) || (m >= min && m <= max); };
    std::lock_guard lock(m_lock);
    // Posted messages come first, in order of arrival, then the due timer that has waited longest,
    // then quit. A message the filter rejects is skipped and stays in place.
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if ((filter && it->msg.hwnd != filter) || !inRange(it->msg.message))
            continue;
        out = it->msg;
        if (remove) {
            if (payload)
                *payload = std::move(it->payload);
            m_posted.erase(it);
        }
        return true;
    }
    auto now = TimerNow();
    Timer* due = nullptr;
    for (Timer& t : m_timers)
        if (t.due <= now && (!filter || t.hwnd == filter) && inRange(WM_TIMER) && (!due || t.due < due->due))
            due = &t;
    if (due) {
        // The message is made up on the spot from the timer, so a timer that is due several times
        // over still yields one message.
        out = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), clock::TickCount()};
        if (remove) {
            // Periodic timers keep their schedule: a late handler must not
            // push every later tick back. Periods missed meanwhile are not
            // made up, as on Windows (one WM_TIMER, then the next on time).
            due->due += due->period;
            if (due->due <= now && due->period.count() > 0)
                due->due += due->period * ((now - due->due) / due->period + 1);
        }
        return true;
    }
    // Neither the window filter nor the range is applied to quit, so a filtered loop ends as well.
    if (m_quit && takeQuit) {
        out = MSG{HWND{}, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, clock::TickCount()};
        if (remove)
            m_quit = false;
        return true;
    }
    return false;
}

void ThreadQueue::WaitForWork(Clock::time_point deadline, const std::function<bool()>& done)
{
    std::unique_lock lock(m_lock);
    // Work is tested before the deadline, so a wait whose deadline has passed still notices what
    // is already there. done() runs under m_lock and must not call back into this queue.
    while (!HasWorkLocked(true) && !(done && done())) {
        auto until = deadline;
        // Timers are due on their own clock, which a test's step moves on.
        const auto stepped = duration_cast<Clock::duration>(clock::AdvancedAsReal());
        // Subtracting the step turns a timer's due time into steady clock time, which wait_until
        // needs: due at 500 with 200 stepped means waiting until 300. A step during the wait wakes
        // the queue, and the loop works this out anew.
        if (auto next = NextDueLocked(); next && *next - stepped < until)
            until = *next - stepped;
        if (Clock::now() >= deadline)
            return;
        m_cv.wait_until(lock, until);
    }
}

bool ThreadQueue::ServeSentUntil(const std::function<bool()>& done, Clock::time_point deadline)
{
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            // Posted messages and timers are left alone, so a thread blocked in a send is
            // re-entered only by other sends. done() runs under m_lock here too, the lock MarkDone
            // holds when it sets the state.
            m_cv.wait_until(lock, deadline, [&] { return done() || !m_sent.empty(); });
            if (done())
                return true;
            if (m_sent.empty())
                return false;
        }
        ServeOneSent();
    }
}

void ThreadQueue::DispatchHeld(const MSG& msg, const Payload& payload)
{
    (void)payload;  // held by the caller until the handler has returned
    // A WM_TIMER without a window counts as a timer tick only if such a timer with a procedure
    // exists in this queue; otherwise it goes to the thread's handler or hook like other thread
    // messages.
    if (msg.hwnd || (msg.message == WM_TIMER && TimerProc(HWND{}, msg.wParam))) {
        platform::DispatchMessage(&msg);
        return;
    }
    if (m_threadHandler)
        m_threadHandler(msg);
    else if (m_hook)
        m_hook(msg);
}

void ThreadQueue::MarkDone(SentMessage& sent)
{
    std::lock_guard lock(m_lock);
    // Called on the sender's queue by the receiving thread. Changing the state under the lock the
    // sender waits with means the sender cannot miss the notification between its check and its
    // wait.
    sent.state = SentMessage::Done;
    m_cv.notify_all();
}

void ThreadQueue::BeginDeferQt()
{
    std::lock_guard lock(m_lock);
    ++m_deferQt;
}

void ThreadQueue::EndDeferQt()
{
    bool wake = false;
    {
        std::lock_guard lock(m_lock);
        // Deferrals nest, so only the outermost end counts. A wake that OnQtWake swallowed
        // meanwhile is asked for again here; otherwise the remaining messages would sit until
        // something else woke the queue.
        if (--m_deferQt == 0 && m_qtWakeDeferred) {
            m_qtWakeDeferred = false;
            wake = true;
        }
    }
    if (wake)
        Wake();
}

void ThreadQueue::KeepPayload(const MSG& msg, Payload payload)
{
    if (!payload)
        return;
    // A pump that never dispatches what it took must not grow this without end.
    if (m_retrieved.size() >= 64)
        m_retrieved.pop_front();
    m_retrieved.push_back({msg, std::move(payload)});
}

void ThreadQueue::ReleasePayload(const MSG& msg)
{
    auto it = std::find_if(m_retrieved.begin(), m_retrieved.end(), [&](const Posted& p) {
        // The caller hands back its own copy of the MSG, so the entry is found by value; the first
        // match is released, and a message that had no payload finds nothing to release.
        return p.msg.hwnd == msg.hwnd && p.msg.message == msg.message && p.msg.lParam == msg.lParam;
    });
    if (it != m_retrieved.end())
        m_retrieved.erase(it);
}

void ThreadQueue::FailAll(std::deque<std::shared_ptr<SentMessage>>& sent)
{
    for (auto& s : sent) {
        // These were taken out of m_sent by Close, so they count as no longer waiting before they
        // are completed.
        s->state = SentMessage::Running;
        Complete(s, false, 0);
    }
    sent.clear();
}

void ThreadQueue::Close()
{
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::deque<Posted> posted;
    std::vector<UINT_PTR> threadTimers;
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        // Swapped out so that completion runs without m_lock: Complete takes the sender's lock and
        // may run a callback that uses this queue. The payloads in posted are freed when the
        // function returns, after both locks are released.
        sent.swap(m_sent);
        posted.swap(m_posted);
        for (const Timer& t : m_timers)
            if (!t.hwnd)
                threadTimers.push_back(t.id);
        m_timers.clear();
    }
    FailAll(sent);
    std::lock_guard lock(T().lock);
    for (UINT_PTR id : threadTimers)
        T().threadTimers.erase(id);
    auto it = T().byId.find(m_id);
    // The entry is removed only if it still names this queue, since a later thread with the same
    // id may have replaced it.
    if (it != T().byId.end() && it->second.lock().get() == this)
        T().byId.erase(it);
}

void ThreadQueue::ArmQtTimer()
{
    std::optional<Clock::time_point> next;
    {
        std::lock_guard lock(m_lock);
        next = NextDueLocked();
    }
    auto* driver = static_cast<QtQueueDriver*>(m_driver);
    if (!next) {
        driver->m_timer.stop();
        return;
    }
    // Needs a driver and the owner thread. An overdue timer gives a negative value and is clamped
    // to 0; the upper limit of one day fits an int. If the Qt timer fires early, through rounding
    // down or the limit, OnQtWake finds nothing due and arms it again.
    auto ms = duration_cast<milliseconds>(*next - TimerNow()).count();
    driver->m_timer.start(static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000)));
}

void ThreadQueue::OnQtWake()
{
    {
        std::lock_guard lock(m_lock);
        // Cleared before any work is looked at, so a post that arrives from now on gets its own
        // wake event.
        m_qtWakePending = false;
        if (m_deferQt > 0) {
            m_qtWakeDeferred = true;
            return;
        }
    }
    // One message per Qt event, and the next wake and the next timer are
    // asked for before the handler runs: a modal loop inside the handler
    // then goes on delivering, timers included.
    if (m_driver)
        ArmQtTimer();
    // A sent message goes first and uses up this wake; a posted message or timer is then left for
    // the next one.
    bool served = ServeOneSent();
    MSG msg;
    Payload payload;
    bool got = !served && Peek(msg, HWND{}, 0, 0, true, true, &payload);
    if (HasWork(true))
        Wake();
    // Peek has moved a fired timer on to its next due time, so the delay armed above is out of
    // date.
    if (got && m_driver)
        ArmQtTimer();
    if (got) {
        if (msg.message == WM_QUIT) {
            // The thread's Qt loops end, as GetMessage ends a Windows loop.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                QCoreApplication::exit(static_cast<int>(msg.wParam));
            else
                QThread::currentThread()->exit(static_cast<int>(msg.wParam));
        } else {
            DispatchHeld(msg, payload);
        }
    }
    if (m_driver)
        ArmQtTimer();
}

void Complete(const std::shared_ptr<SentMessage>& sent, bool handled, LRESULT result)
{
    // Result fields are written before the state becomes Done, because the sender reads them as
    // soon as it sees that state.
    sent->handled = handled;
    sent->result = result;
    if (sent->sender)
        sent->sender->MarkDone(*sent);
    else
        sent->state = SentMessage::Done;
    if (sent->onDone)
        sent->onDone(handled, result);
}

HWND AddWindow(MessageTarget* target, bool topLevel)
{
    auto rec = std::make_shared<WindowRecord>();
    rec->target = target;
    rec->owner = ThreadQueue::Current();
    rec->topLevel = topLevel;
    std::lock_guard lock(W().lock);
    rec->hwnd = static_cast<HWND>(W().next++);
    W().byHandle[rec->hwnd] = rec;
    return rec->hwnd;
}

void RemoveWindow(HWND hwnd)
{
    std::shared_ptr<WindowRecord> rec;
    {
        std::lock_guard lock(W().lock);
        auto it = W().byHandle.find(hwnd);
        if (it == W().byHandle.end())
            return;
        // The local reference keeps the record alive after it leaves the table. It leaves first,
        // so later lookups already fail while the queue is being emptied. A proxy has no owner and
        // needs nothing more.
        rec = it->second;
        W().byHandle.erase(it);
    }
    if (auto owner = rec->owner.lock())
        owner->ForgetWindow(hwnd);
}

std::shared_ptr<WindowRecord> FindWindowRecord(HWND hwnd)
{
    std::lock_guard lock(W().lock);
    auto it = W().byHandle.find(hwnd);
    return it == W().byHandle.end() ? nullptr : it->second;
}

void SetWindowTitle(HWND hwnd, const std::string& title)
{
    std::lock_guard lock(W().lock);
    if (auto it = W().byHandle.find(hwnd); it != W().byHandle.end())
        it->second->title = title;
}

void SetWindowClass(HWND hwnd, const std::string& className)
{
    std::lock_guard lock(W().lock);
    if (auto it = W().byHandle.find(hwnd); it != W().byHandle.end())
        it->second->className = className;
}

std::vector<WindowRecord> PublishedWindows()
{
    std::vector<WindowRecord> out;
    std::lock_guard lock(W().lock);
    for (const auto& [h, rec] : W().byHandle)
        if (!rec->remote && rec->topLevel && !rec->title.empty())
            out.push_back(*rec);
    return out;
}

HWND ProxyFor(int pid, uint32_t remoteId, const std::string& title, const std::string& className)
{
    std::lock_guard lock(W().lock);
    auto key = std::make_pair(pid, remoteId);
    if (auto it = W().proxies.find(key); it != W().proxies.end()) {
        // The same process and remote id keep their handle as long as its record exists; only
        // title and class are refreshed. If RemoveWindow has taken the record, a new handle is
        // made and replaces the old one in proxies.
        if (auto rec = W().byHandle.find(it->second); rec != W().byHandle.end()) {
            rec->second->title = title;
            rec->second->className = className;
            return it->second;
        }
    }
    auto rec = std::make_shared<WindowRecord>();
    rec->hwnd = static_cast<HWND>(W().next++);
    rec->remote = true;
    rec->topLevel = true;
    rec->pid = pid;
    rec->remoteId = remoteId;
    rec->title = title;
    rec->className = className;
    W().byHandle[rec->hwnd] = rec;
    W().proxies[key] = rec->hwnd;
    return rec->hwnd;
}

void SendAsync(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::function<void(bool, LRESULT)> done)
{
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->msg = msg;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->onDone = std::move(done);
    auto rec = FindWindowRecord(hwnd);
    auto owner = rec && !rec->remote ? rec->owner.lock() : nullptr;
    // When nothing could be queued, the callback runs here on the calling thread, before SendAsync
    // returns.
    if (!owner || !owner->Enqueue(sent))
        Complete(sent, false, 0);
}

bool RunOnOwner(HWND hwnd, std::function<void(MessageTarget&)> call)
{
    auto rec = FindWindowRecord(hwnd);
    auto owner = rec && !rec->remote ? rec->owner.lock() : nullptr;
    if (!owner)
        return false;
    auto sent = std::make_shared<SentMessage>();
    sent->call = [hwnd, call = std::move(call)] {
        // Looked up again when the call runs, since the window may have been destroyed while it
        // was queued; the call is then skipped. True from RunOnOwner therefore means queued, not
        // carried out.
        auto rec = FindWindowRecord(hwnd);
        if (rec && rec->target)
            call(*rec->target);
    };
    return owner->Enqueue(sent);
}

}  // namespace platform::detail
