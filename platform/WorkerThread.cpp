/*
 * Runs one detached thread per object and lets other threads resume, message, prioritise and await
 * it. What both sides need lies in a shared State, which its kernel handle and the thread itself
 * also refer to, so waiting still works after the object has gone. CreateThread starts Body; Main
 * publishes the thread id, waits to be resumed, then runs InitInstance, Run and ExitInstance; Body
 * drops the object and signals the end last. One lock guards State's plain fields, and one
 * condition variable serves both the id and the resume wait.
 */
#include "platform/WorkerThread.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/KernelObject.h"
#include "platform/MessageCore.h"

namespace platform {

struct WorkerThread::State : detail::KernelObject {
    std::mutex lock;
    std::condition_variable cv;
    bool created = false;
    bool resumed = false;
    std::atomic<bool> ended{false};
    int exitCode = 0;
    DWORD threadId = 0;
    pid_t tid = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    std::vector<std::weak_ptr<detail::ThreadQueue>> waiters;

    DWORD Wait(DWORD timeoutMs) override
    {
        if (ended)
            return WAIT_OBJECT_0;
        auto me = detail::ThreadQueue::Current();
        {
            std::lock_guard l(lock);
            // End sets ended before it swaps the list out, both under this lock, so a waiter
            // registering too late for the wake-up finds ended already true in its predicate.
            waiters.push_back(me);
        }
        auto deadline = timeoutMs == INFINITE
                            ? detail::ThreadQueue::Clock::now() + std::chrono::hours(24 * 365)
                            : detail::ThreadQueue::Clock::now() +
                                  std::chrono::duration_cast<detail::ThreadQueue::Clock::duration>(
                                      clock::ToRealMs(timeoutMs));
        bool done = me->ServeSentUntil([this] { return ended.load(); }, deadline);
        return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }

    void End(int code)
    {
        std::vector<std::weak_ptr<detail::ThreadQueue>> toWake;
        {
            std::lock_guard l(lock);
            // Stored before ended, so whoever sees HasEnded() true reads the final code from
            // ExitCode().
            exitCode = code;
            ended = true;
            toWake.swap(waiters);
        }
        cv.notify_all();
        for (auto& w : toWake)
            if (auto q = w.lock())
                q->Wake();
    }
};

namespace {

// Named priorities map to fixed nice values: -2 gives 10, 2 gives -10, 15 or more gives -20. An
// unnamed value in between, such as 5, gives 0 like normal.
int NiceFor(int priority)
{
    if (priority <= THREAD_PRIORITY_IDLE)
        return 19;
    if (priority >= THREAD_PRIORITY_TIME_CRITICAL)
        return -20;
    switch (priority) {
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    default: return 0;
    }
}

}  // namespace

// m_handle is built from m_state, so m_state must stay declared first in the class.
WorkerThread::WorkerThread() : m_state(std::make_shared<State>()), m_handle(detail::AddHandle(m_state)) {}

WorkerThread::~WorkerThread() { CloseHandle(m_handle); }

bool WorkerThread::CreateThread(bool suspended)
{
    std::shared_ptr<WorkerThread> self = weak_from_this().lock();
    if (!self)
        return false;
    {
        std::lock_guard l(m_state->lock);
        // The flag stays set after the thread ends, so an object runs one thread at most; only a
        // failed start clears it for another try.
        if (m_state->created)
            return false;
        m_state->created = true;
        m_state->resumed = !suspended;
    }
    // The thread's argument is its only reference: when Body lets it go, the
    // object can go, with nothing left in the thread's state to free it later.
    try {
        std::thread(&WorkerThread::Body, std::move(self)).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard l(m_state->lock);
            m_state->created = false;
        }
        // Releases callers blocked in ThreadId(), which then return 0.
        m_state->cv.notify_all();
        return false;
    }
    return true;
}

void WorkerThread::Body(std::shared_ptr<WorkerThread> self)
{
    self->Main();
    // The state and the code are copied out first because the reset may destroy the object. End
    // comes last, so a successful wait means the thread has already given up its reference.
    std::shared_ptr<State> state = self->m_state;
    int code = self->m_runResult;
    self.reset();  // the object may go here, on this thread, when nobody else holds it
    state->End(code);
}

void WorkerThread::Main()
{
    // The queue must exist before the id is published, since callers post as soon as they know the
    // id.
    auto queue = detail::ThreadQueue::Current();
    {
        std::lock_guard l(m_state->lock);
        m_state->threadId = queue->Id();
        m_state->tid = ::gettid();
    }
    m_state->cv.notify_all();
    {
        std::unique_lock l(m_state->lock);
        m_state->cv.wait(l, [&] { return m_state->resumed; });
    }
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), NiceFor(m_state->priority));
    // Holds a bare this, so it is cleared below before Body can let the object go.
    queue->m_threadHandler = [this](const MSG& msg) { OnThreadMessage(msg); };
    // When InitInstance fails, Run is skipped and ExitInstance receives 0.
    int code = InitInstance() ? Run() : 0;
    code = ExitInstance(code);
    queue->m_threadHandler = nullptr;
    queue->Close();  // posts from now on fail, as to an ended thread
    m_runResult = code;
}

int WorkerThread::Run()
{
    auto queue = detail::ThreadQueue::Current();
    MSG msg;
    while (GetMessage(&msg, HWND{}, 0, 0)) {
        if (PreTranslateMessage(msg)) {
            queue->ReleasePayload(msg);
            continue;
        }
        // A timer message with lParam set is dispatched even without a window; other windowless
        // messages go to OnThreadMessage, and their payload is released here.
        if (msg.hwnd || (msg.message == WM_TIMER && msg.lParam)) {
            DispatchMessage(&msg);
        } else {
            OnThreadMessage(msg);
            queue->ReleasePayload(msg);
        }
    }
    return static_cast<int>(msg.wParam);
}

bool WorkerThread::PreTranslateMessage(MSG& /*msg*/) { return false; }

// An override must pass WM_CLOSE on to this version or quit itself, otherwise Stop just runs into
// its timeout.
void WorkerThread::OnThreadMessage(const MSG& msg)
{
    if (msg.message == WM_CLOSE)
        PostQuitMessage(0);
}

bool WorkerThread::SetThreadPriority(int priority)
{
    pid_t tid;
    {
        std::lock_guard l(m_state->lock);
        m_state->priority = priority;
        // Still 0 before the thread has reported in; the stored priority is then applied by Main
        // after the resume.
        tid = m_state->tid;
    }
    // Without rights to raise it the thread keeps its priority; that is no failure of ours.
    if (tid)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority));
    return true;
}

int WorkerThread::GetThreadPriority() const
{
    std::lock_guard l(m_state->lock);
    return m_state->priority;
}

void WorkerThread::ResumeThread()
{
    {
        std::lock_guard l(m_state->lock);
        m_state->resumed = true;
    }
    m_state->cv.notify_all();
}

DWORD WorkerThread::ThreadId() const
{
    // A new thread reports its id as its first step; on a loaded machine it
    // may take a while to be scheduled, which only a caller who needs the id
    // waits for.
    std::unique_lock l(m_state->lock);
    // A suspended thread has already reported its id, so this does not wait for ResumeThread.
    // Without a created thread it returns 0 at once.
    m_state->cv.wait(l, [&] { return !m_state->created || m_state->threadId != 0; });
    return m_state->threadId;
}

HANDLE WorkerThread::ThreadHandle() const { return m_handle; }

bool WorkerThread::PostThreadMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    DWORD id = ThreadId();
    return id && platform::PostThreadMessage(id, msg, wParam, lParam);
}

DWORD WorkerThread::Wait(DWORD timeoutMs) { return m_state->Wait(timeoutMs); }

bool WorkerThread::Stop(DWORD timeoutMs)
{
    if (HasEnded())
        return true;
    // A suspended thread handles this only after ResumeThread, so resume it first or the wait runs
    // out.
    PostThreadMessage(WM_CLOSE);
    return Wait(timeoutMs) == WAIT_OBJECT_0;
}

bool WorkerThread::HasEnded() const { return m_state->ended; }

int WorkerThread::ExitCode() const
{
    std::lock_guard l(m_state->lock);
    // Also 0 while the thread is running, so check HasEnded() first.
    return m_state->exitCode;
}

}  // namespace platform
