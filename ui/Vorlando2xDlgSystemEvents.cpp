#include "ui/Vorlando2xDlgSystemEvents.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>

#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include "foundation/Trace.h"
#include "foundation/gui/SleepWatch.h"
#include "platform/Clock.h"
#include "platform/Internet.h"
#include "platform/Messages.h"

namespace {

// Written by the signal handler, read on the window's thread.
int g_signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP};
// The power events' wParam: a suspend request and a resume after it.
constexpr platform::WPARAM kPowerSuspend = 4;
constexpr platform::WPARAM kPowerResumeSuspend = 7;
constexpr uint32_t kSleepWatchDelayMs = 10000;
struct sigaction g_previous[2];

void OnEndSignal(int)
{
    // The window's thread may be inside a transfer that waits for a stalled
    // server and would only come back to its loop at the transfer's own
    // time-out: the transfer is ended from here.
    // The interrupted code may be about to read errno, which the write
    // below can change.
    const int savedErrno = errno;
    platform::EndTransfers();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

SystemEventSource::SystemEventSource(platform::HWND window) : m_window(window), m_context(std::make_unique<QObject>())
{
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action = {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &g_previous[i]);
        m_signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(m_signalNotifier.get(), &QSocketNotifier::activated, [this] { OnSignal(); });
    }

    m_clockFd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    if (m_clockFd >= 0 && ArmClockWatch()) {
        m_clockNotifier = std::make_unique<QSocketNotifier>(m_clockFd, QSocketNotifier::Read);
        QObject::connect(m_clockNotifier.get(), &QSocketNotifier::activated, [this] { OnClockChange(); });
    }

    // This process's own settings of the clock are not news: the time
    // check tells the window itself.
    m_offsetWatch = platform::clock::WatchOffset();
    if (m_offsetWatch >= 0) {
        m_offsetNotifier = std::make_unique<QSocketNotifier>(m_offsetWatch, QSocketNotifier::Read);
        QObject::connect(m_offsetNotifier.get(), &QSocketNotifier::activated, [this] {
            if (platform::clock::OffsetSetElsewhere(m_offsetWatch))
                platform::PostMessage(m_window, platform::WM_TIMECHANGE, 0, 0);
        });
    }

    // Listened to once the start is over: the system bus is nothing the
    // window needs to come up. The events are sent, as the system sends
    // power events to its top-level windows.
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock::ToRealMs(kSleepWatchDelayMs)),
                       m_context.get(), [this] {
                           m_sleepWatch = std::make_unique<SleepWatch>([this](bool sleeping) {
                               platform::SendMessage(m_window, platform::WM_POWERBROADCAST,
                                                     sleeping ? kPowerSuspend : kPowerResumeSuspend, 0);
                           });
                       });

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, m_context.get(), [this](QSessionManager&) {
            platform::SendMessage(m_window, platform::WM_QUERYENDSESSION, 0, 0);
        });
    }
}

SystemEventSource::~SystemEventSource()
{
    m_sleepWatch.reset();
    m_clockNotifier.reset();
    if (m_clockFd >= 0)
        ::close(m_clockFd);
    m_offsetNotifier.reset();
    if (m_offsetWatch >= 0)
        ::close(m_offsetWatch);
    if (m_signalNotifier) {
        m_signalNotifier.reset();
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
}

void SystemEventSource::OnSignal()
{
    char bytes[16];
    while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    TraceMessage("Ende der Sitzung");
    platform::SendMessage(m_window, platform::WM_QUERYENDSESSION, 0, 0);
}

// A timer far in the future that the kernel cancels when the clock is set.
bool SystemEventSource::ArmClockWatch()
{
    itimerspec spec = {};
    spec.it_value.tv_sec = INT32_MAX;
    return ::timerfd_settime(m_clockFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

void SystemEventSource::OnClockChange()
{
    uint64_t expirations = 0;
    const ssize_t got = ::read(m_clockFd, &expirations, sizeof expirations);
    if (got < 0 && errno == ECANCELED) {
        ArmClockWatch();
        platform::PostMessage(m_window, platform::WM_TIMECHANGE, 0, 0);
    }
}
