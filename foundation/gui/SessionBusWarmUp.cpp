#include "foundation/gui/SessionBusWarmUp.h"

#include <system_error>

#include <QDBusConnection>
#include <QGuiApplication>

SessionBusWarmUp::SessionBusWarmUp()
{
    // Without a thread the bridge connects when the first window shows.
    try {
        m_thread = std::thread([] { QDBusConnection::sessionBus(); });
    } catch (const std::system_error&) {
    }
}

SessionBusWarmUp::~SessionBusWarmUp() { Wait(); }

bool SessionBusWarmUp::Needed()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

void SessionBusWarmUp::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
