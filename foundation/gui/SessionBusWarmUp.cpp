/*
 * Opens the session bus connection on a separate thread; Qt shares that connection across the
 * process, so later callers find it made.
 */
#include "foundation/gui/SessionBusWarmUp.h"

#include <QDBusConnection>
#include <QGuiApplication>

#include "platform/ThreadIfGiven.h"

SessionBusWarmUp::SessionBusWarmUp()
{
    // Without a thread the bridge connects when the first window shows.
    m_thread = platform::ThreadIfGiven([] { QDBusConnection::sessionBus(); });
}

SessionBusWarmUp::~SessionBusWarmUp() { Wait(); }

bool SessionBusWarmUp::Needed()
{
    const QString platform = QGuiApplication::platformName();
    // Wayland plugins go by several names, such as wayland-egl, hence the prefix test.
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

void SessionBusWarmUp::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
