#include "foundation/gui/SessionBusWarmUp.h"

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>

#include "tests/support/BusPeer.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"
#include "tests/support/ThreadRefusal.h"

namespace {

// Answers every call with its own arguments.
class Echo : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        return connection.send(message.createReply(message.arguments()));
    }
};

}  // namespace

// The connection made ahead on a thread is the one the windows' thread gets
// afterwards, and it hands calls on to the objects the program registers on
// it later: made early, it must not stay in the suspended delivery Qt starts
// the windows' thread's own connection in.
TEST(SessionBusWarmUp, ConnectionMadeAheadDeliversToTheWindowsThread)
{
    testsupport::FreshMachine("session-bus");
    testsupport::UseProcessBuses(testsupport::SystemBus::Any);
    const testsupport::BusPeer& bus = testsupport::ProcessSessionBus();
    ASSERT_GT(bus.pid, 0) << testsupport::ReadFile(bus.log);
    const std::string& address = bus.address;
    // A real bus on a loaded machine: a generous real-time bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    SessionBusWarmUp warmUp;
    warmUp.Wait();
    QDBusConnection session = QDBusConnection::sessionBus();
    ASSERT_TRUE(session.isConnected()) << testsupport::ReadFile(bus.log);
    Echo echo;
    ASSERT_TRUE(session.registerVirtualObject("/echo", &echo));

    QDBusConnection peer = QDBusConnection::connectToBus(QString::fromStdString(address), "peer");
    ASSERT_TRUE(peer.isConnected());
    QDBusMessage call = QDBusMessage::createMethodCall(session.baseService(), "/echo", "org.example.Echo", "Say");
    call << QStringLiteral("hallo");
    QDBusPendingCall pending = peer.asyncCall(call);
    while (!pending.isFinished() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(pending.isFinished());
    const QDBusMessage reply = pending.reply();
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), QStringLiteral("hallo"));

    session.unregisterObject("/echo");
    QDBusConnection::disconnectFromBus("peer");
}

// Where the machine gives no thread, the bridge makes the connection itself
// when the first window shows, as without the warm-up.
TEST(SessionBusWarmUp, StartsWithoutAThread)
{
    testsupport::ThreadRefusal noThreads;
    if (!noThreads.Refused())
        GTEST_SKIP() << "this machine gives a thread any stack";
    auto start = [] {
        SessionBusWarmUp warmUp;
        warmUp.Wait();
    };
    EXPECT_NO_THROW(start());
}
