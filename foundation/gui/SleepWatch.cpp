#include "foundation/gui/SleepWatch.h"

#include <utility>

#include <QDBusConnection>

#include "platform/ThreadIfGiven.h"

namespace {

const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";
const char* const kInterface = "org.freedesktop.login1.Manager";
const char* const kSignal = "PrepareForSleep";

}  // namespace

SleepWatch::SleepWatch(std::function<void(bool sleeping)> onChange) : m_onChange(std::move(onChange))
{
    // Connecting to the bus can take a moment the windows' thread need not
    // wait for; the announcements still arrive on this object's thread.
    m_thread = platform::ThreadIfGiven([this] { Listen(); });
    if (!m_thread.joinable())
        Listen();
}

SleepWatch::~SleepWatch()
{
    Wait();
    if (m_listening)
        QDBusConnection::systemBus().disconnect(kService, kPath, kInterface, kSignal, this,
                                                SLOT(OnPrepareForSleep(bool)));
}

void SleepWatch::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void SleepWatch::Listen()
{
    // Only the login manager itself is listened to: the sender is the
    // well-known name's owner, not any client of the bus.
    QDBusConnection bus = QDBusConnection::systemBus();
    m_listening =
        bus.isConnected() && bus.connect(kService, kPath, kInterface, kSignal, this, SLOT(OnPrepareForSleep(bool)));
}

void SleepWatch::OnPrepareForSleep(bool sleeping)
{
    if (m_onChange)
        m_onChange(sleeping);
}
