/*
 * Waits for a window's first paint event, then queues a single malloc_trim on the application's
 * event loop.
 */
#include "foundation/gui/HeapTrim.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint and whatever it freed, not before it.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { ::malloc_trim(0); }, Qt::QueuedConnection);
            // This runs inside the filter's own call, so deletion waits for the event loop; a
            // window destroyed unpainted takes the watch along as its child.
            deleteLater();
        }
        return false;
    }
};

}  // namespace

void TrimHeapOnceDrawn(QWidget* window)
{
    if (window)
        new FirstPaintWatch(window);
}
