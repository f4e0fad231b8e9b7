#include "foundation/gui/ExposeWait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void WaitForExpose(QWidget* widget, int limitMs)
{
    QPointer<QWidget> watched(widget);
    auto exposed = [&] { return !watched || !watched->windowHandle() || watched->windowHandle()->isExposed(); };
    if (exposed())
        return;
    // Its firing wakes the wait below at the latest.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(limitMs);
    while (!exposed() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                        QEventLoop::WaitForMoreEvents);
}
