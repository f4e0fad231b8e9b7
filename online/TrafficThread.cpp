/*
 * Turns a one-second timer into traffic samples on the worker thread. The timer procedure finds
 * the thread by timer id and posts a tick to it; PreTranslateMessage answers the tick with Sample,
 * which hands the byte deltas to the sink. MapLock guards the timer map and m_timer, while m_lock
 * guards the two interface indices that other threads may use.
 */
#include "online/TrafficThread.h"

#include <map>

#include "platform/Timers.h"

namespace {

// Timer id to thread, for the timer procedure.
std::mutex& MapLock()
{
    static std::mutex lock;
    return lock;
}
std::map<platform::UINT_PTR, CTrafficThread*>& TimerMap()
{
    static std::map<platform::UINT_PTR, CTrafficThread*> map;
    return map;
}

}  // namespace

CTrafficThread::CTrafficThread(TrafficSink* sink, uint32_t ifIndex, uint32_t activeIndex)
    : m_sink(sink), m_ifIndex(ifIndex), m_activeIndex(activeIndex)
{
}

CTrafficThread::~CTrafficThread()
{
    StopTimer();
}

uint32_t CTrafficThread::GetInterfaceIndex()
{
    std::lock_guard lock(m_lock);
    return m_ifIndex;
}

void CTrafficThread::SetActiveInterface(uint32_t index)
{
    std::lock_guard lock(m_lock);
    m_activeIndex = index;
}

uint64_t CTrafficThread::CounterDelta(uint64_t last, uint64_t current)
{
    // With last = 4294967290 and current = 10 the counter wrapped, and the result is 16.
    return current >= last ? current - last : (uint64_t{1} << 32) + current - last;
}

bool CTrafficThread::InitInstance()
{
    // Sampling before the timer starts sets the baseline at once, so the first tick can already
    // report a delta.
    Sample();
    StartTimer();
    return true;
}

int CTrafficThread::ExitInstance(int runResult)
{
    StopTimer();
    return runResult;
}

bool CTrafficThread::PreTranslateMessage(platform::MSG& msg)
{
    if (msg.hwnd)
        return false;
    if (msg.message == WM_APP_NOTIFY && msg.wParam == kSampleTick) {
        Sample();
        return true;
    }
    if (msg.message == platform::WM_CLOSE) {
        StopTimer();
        platform::PostQuitMessage(0);
        return true;
    }
    return false;
}

void CTrafficThread::StartTimer()
{
    // Held until the map entry exists, so a tick that fires at once still finds its thread.
    std::lock_guard lock(MapLock());
    m_timer = platform::SetTimer(platform::HWND{}, 0, 1000, &CTrafficThread::OnTimerTick);
    if (m_timer)
        TimerMap()[m_timer] = this;
}

// Runs on close, on exit and in the destructor; the zero id makes repeated calls do nothing. Once
// it returns, the timer procedure can no longer reach this object.
void CTrafficThread::StopTimer()
{
    std::lock_guard lock(MapLock());
    if (!m_timer)
        return;
    platform::KillTimer(platform::HWND{}, m_timer);
    TimerMap().erase(m_timer);
    m_timer = 0;
}

void CTrafficThread::OnTimerTick(platform::HWND, platform::UINT, platform::UINT_PTR id, platform::DWORD)
{
    std::lock_guard lock(MapLock());
    auto it = TimerMap().find(id);
    if (it != TimerMap().end())
        it->second->PostThreadMessage(WM_APP_NOTIFY, kSampleTick, 0);
}

void CTrafficThread::Sample()
{
    if (!m_ipHelper.IsAvailable())
        return;
    uint32_t ifIndex, active;
    {
        std::lock_guard lock(m_lock);
        ifIndex = m_ifIndex;
        active = m_activeIndex;
    }
    if (ifIndex != active) {
        m_started = false;
        return;
    }
    CIpHelper::InterfaceRow row;
    row.index = ifIndex;
    // A failed read keeps the old baseline, so the next delta covers the gap.
    if (m_ipHelper.GetInterfaceEntry(row) != 0)
        return;
    uint64_t out = 0, in = 0;
    // The first sample reports zero bytes both ways.
    if (!m_started) {
        m_lastIn = row.inOctets;
        m_lastOut = row.outOctets;
        m_totalIn = m_totalOut = 0;
        m_started = true;
    } else {
        in = CounterDelta(m_lastIn, row.inOctets);
        out = CounterDelta(m_lastOut, row.outOctets);
        m_totalIn += in;
        m_totalOut += out;
        m_lastIn = row.inOctets;
        m_lastOut = row.outOctets;
    }
    if (m_sink)
        m_sink->OnTrafficSample(ifIndex, out, in);
}
