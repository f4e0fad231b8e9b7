#pragma once

#include <cstdint>
#include <mutex>

#include "online/IpHelper.h"
#include "platform/WorkerThread.h"

// Who receives the traffic samples: called on the traffic thread once a
// second, with no lock of the thread held.
class TrafficSink {
public:
    virtual ~TrafficSink() = default;
    // Bytes sent and received since the last sample of this interface.
    virtual void OnTrafficSample(uint32_t ifIndex, uint64_t bytesOut, uint64_t bytesIn) = 0;
};

// Samples one interface's byte counters once a second while it is the
// active interface; a thread whose interface becomes active again starts
// from a fresh baseline. The 32-bit counters may wrap once between samples.
class CTrafficThread : public platform::WorkerThread {
public:
    static constexpr platform::UINT WM_APP_NOTIFY = 1225;
    static constexpr platform::WPARAM kSampleTick = 1226;

    CTrafficThread(TrafficSink* sink, uint32_t ifIndex, uint32_t activeIndex);
    ~CTrafficThread() override;

    uint32_t GetInterfaceIndex();
    void SetActiveInterface(uint32_t index);

    // One sample now, on the calling thread (the timer runs it on the
    // traffic thread).
    void Sample();

    // The delta of a 32-bit counter that may have wrapped once.
    static uint64_t CounterDelta(uint64_t last, uint64_t current);

protected:
    bool InitInstance() override;
    int ExitInstance(int runResult) override;
    bool PreTranslateMessage(platform::MSG& msg) override;

private:
    static void OnTimerTick(platform::HWND, platform::UINT, platform::UINT_PTR id, platform::DWORD);
    void StartTimer();
    void StopTimer();

    TrafficSink* m_sink;
    uint32_t m_ifIndex;
    uint32_t m_activeIndex;
    bool m_started = false;
    uint64_t m_lastIn = 0, m_lastOut = 0;
    uint64_t m_totalIn = 0, m_totalOut = 0;
    platform::UINT_PTR m_timer = 0;
    CIpHelper m_ipHelper;
    std::mutex m_lock;
};
