#pragma once

#include <memory>

#include "platform/Handles.h"
#include "platform/Messages.h"

// A worker thread with its own message queue and thread timers, in the shape
// the program's threads have: created suspended, given a priority, resumed,
// talked to with thread messages, stopped by a WM_CLOSE thread message and a
// bounded wait.
//
// There is no forced termination. A thread that does not end within the wait
// is left to finish on its own: the running thread holds a reference to its
// object, so the object must be owned by a std::shared_ptr (CreateThread
// refuses otherwise) and lives until both the owner has let go and the thread
// has ended; it may then be destroyed on the worker thread.
//
// A wait for a thread (Stop, Wait, WaitForSingleObject on ThreadHandle) serves
// the messages that other threads send to the waiting thread, so a worker
// that sends to its waiting owner does not hang both. Windows would block
// there; nothing in the program relies on that.
namespace platform {

enum : int {
    THREAD_PRIORITY_IDLE = -15,
    THREAD_PRIORITY_LOWEST = -2,
    THREAD_PRIORITY_BELOW_NORMAL = -1,
    THREAD_PRIORITY_NORMAL = 0,
    THREAD_PRIORITY_ABOVE_NORMAL = 1,
    THREAD_PRIORITY_HIGHEST = 2,
    THREAD_PRIORITY_TIME_CRITICAL = 15,
};

class WorkerThread : public std::enable_shared_from_this<WorkerThread> {
public:
    WorkerThread();
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Starts the thread; with suspended it waits for ResumeThread before
    // InitInstance. Returns without waiting for the thread to run: ThreadId()
    // waits until its queue exists, so thread messages posted through the
    // object, or to the id it gives, are kept.
    bool CreateThread(bool suspended = true);
    // Best effort: a nice value for the thread (raising needs rights we may lack).
    bool SetThreadPriority(int priority);
    int GetThreadPriority() const;
    void ResumeThread();

    DWORD ThreadId() const;
    HANDLE ThreadHandle() const;  // waitable; closed with the object
    bool PostThreadMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // WAIT_OBJECT_0 once the thread has ended, else WAIT_TIMEOUT.
    DWORD Wait(DWORD timeoutMs);
    // Posts WM_CLOSE and waits at most timeoutMs; true when the thread ended.
    bool Stop(DWORD timeoutMs);
    bool HasEnded() const;
    int ExitCode() const;

protected:
    virtual bool InitInstance() { return true; }
    // The message loop; returns the exit code (WM_QUIT's wParam).
    virtual int Run();
    // Called after Run (or after a failed InitInstance); its result is the exit code.
    virtual int ExitInstance(int runResult) { return runResult; }
    // Sees every message first; true when it handled it.
    virtual bool PreTranslateMessage(MSG& msg);
    // Thread messages and thread timers. WM_CLOSE ends the loop.
    virtual void OnThreadMessage(const MSG& msg);

private:
    struct State;
    static void Body(std::shared_ptr<WorkerThread> self);
    void Main();

    std::shared_ptr<State> m_state;
    HANDLE m_handle{};
    int m_runResult = 0;
};

}  // namespace platform
