#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

// The install and uninstall workers run on a detached thread holding a share
// of their state: one that outlasts its owner's bounded wait keeps that
// state alive until it has ended by itself.
class WorkerEnd {
public:
    void Mark()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_ended = true;
        m_signal.notify_all();
    }

    // At most ms of program time; true when the worker has ended.
    bool WaitFor(uint32_t ms)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_signal.wait_for(hold, platform::clock::ToRealMs(ms), [this] { return m_ended; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_signal;
    bool m_ended = false;
};

// Runs state->Run() on a detached thread and marks state->end after it.
template <class State>
void RunDetached(std::shared_ptr<State> state)
{
    std::thread([state] {
        state->Run();
        state->end.Mark();
    }).detach();
}
