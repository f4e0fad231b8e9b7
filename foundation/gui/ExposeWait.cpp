#include "foundation/gui/ExposeWait.h"

#include <chrono>
#include <thread>

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// The window system's events only: no timer or socket of the program runs,
// and input waits in its queue.
constexpr QEventLoop::ProcessEventsFlags kWindowSystemOnly =
    QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
// Between looks while nothing came: short beside the wait, long beside the
// time a look takes.
constexpr auto kNap = std::chrono::microseconds(200);

}  // namespace

void WaitForExpose(QWidget* widget, int limitMs)
{
    QPointer<QWidget> watched(widget);
    // A window hidden again (to the tray) is not waited for.
    auto exposed = [&] {
        return !watched || !watched->isVisible() || !watched->windowHandle() || watched->windowHandle()->isExposed();
    };
    QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance();
    QElapsedTimer waited;
    waited.start();
    while (events && !exposed() && waited.elapsed() < limitMs) {
        if (!events->processEvents(kWindowSystemOnly))
            std::this_thread::sleep_for(kNap);
    }
}
