#pragma once

#include <memory>

#include "platform/WinTypes.h"

class QObject;
class QSocketNotifier;
class SleepWatch;

// What the system tells the main window: the end of the session (the
// session manager's request, or SIGTERM, SIGHUP from the desktop) arrives as
// WM_QUERYENDSESSION, a change of the system clock (the host's, or the
// machine's offset set by another process) as WM_TIMECHANGE, the
// machine going to sleep and waking as WM_POWERBROADCAST (suspend 4, resume
// 7). One source at a time; it restores the previous signal handlers when it
// goes.
class SystemEventSource {
public:
    explicit SystemEventSource(platform::HWND window);
    ~SystemEventSource();
    SystemEventSource(const SystemEventSource&) = delete;
    SystemEventSource& operator=(const SystemEventSource&) = delete;

private:
    void OnSignal();
    void OnClockChange();
    bool ArmClockWatch();

    platform::HWND m_window;
    int m_clockFd = -1;
    int m_offsetWatch = -1;
    std::unique_ptr<QObject> m_context;
    std::unique_ptr<QSocketNotifier> m_signalNotifier;
    std::unique_ptr<QSocketNotifier> m_clockNotifier;
    std::unique_ptr<QSocketNotifier> m_offsetNotifier;
    std::unique_ptr<SleepWatch> m_sleepWatch;
};
