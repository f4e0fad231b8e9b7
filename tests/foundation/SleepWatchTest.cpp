#include "foundation/gui/SleepWatch.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

#include "tests/support/BusPeer.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace {

QDBusMessage PrepareForSleep(bool sleeping)
{
    QDBusMessage signal =
        QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    signal << sleeping;
    return signal;
}

}  // namespace

// A bus of the test's own stands in for the system bus; on it the test owns
// the login manager's name. Both announcements arrive in order; the same
// signal from a client that is not the login manager is ignored.
TEST(SleepWatch, TellsSleepAndWakeOfTheLoginManagerOnly)
{
    testsupport::FreshMachine("sleep-watch");
    if (!testsupport::UseProcessBuses(testsupport::SystemBus::Present))
        GTEST_SKIP() << "this process connected to its system bus without one";
    const testsupport::BusPeer& bus = testsupport::ProcessSystemBus();
    ASSERT_GT(bus.pid, 0) << testsupport::ReadFile(bus.log);

    QDBusConnection login = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "login1");
    QDBusConnection stranger = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "stranger");
    ASSERT_TRUE(login.isConnected() && stranger.isConnected()) << testsupport::ReadFile(bus.log);
    ASSERT_TRUE(login.registerService("org.freedesktop.login1"));

    std::vector<bool> told;
    SleepWatch watch([&](bool sleeping) { told.push_back(sleeping); });
    watch.Wait();

    ASSERT_TRUE(stranger.send(PrepareForSleep(true)));
    // Answered only once the bus has passed the signal above on.
    stranger.interface()->isServiceRegistered("org.freedesktop.login1");
    ASSERT_TRUE(login.send(PrepareForSleep(true)));
    ASSERT_TRUE(login.send(PrepareForSleep(false)));
    // A real bus on a loaded machine: a generous real-time bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (told.size() < 2 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(told, (std::vector<bool>{true, false}));

    QDBusConnection::disconnectFromBus("login1");
    QDBusConnection::disconnectFromBus("stranger");
}

// From the login manager's name, but not its signal's form (no argument, a
// text, a number, more than the flag): none of them is told. A flood of the
// real one arrives whole and in order.
TEST(SleepWatch, SignalsOfAnotherFormAreNotToldAndAFloodArrivesInOrder)
{
    testsupport::FreshMachine("sleep-watch-forms");
    if (!testsupport::UseProcessBuses(testsupport::SystemBus::Present))
        GTEST_SKIP() << "this process connected to its system bus without one";
    const testsupport::BusPeer& bus = testsupport::ProcessSystemBus();
    ASSERT_GT(bus.pid, 0) << testsupport::ReadFile(bus.log);
    QDBusConnection login = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "login1-forms");
    ASSERT_TRUE(login.isConnected()) << testsupport::ReadFile(bus.log);
    ASSERT_TRUE(login.registerService("org.freedesktop.login1"));

    std::vector<bool> told;
    SleepWatch watch([&](bool sleeping) { told.push_back(sleeping); });
    watch.Wait();

    auto signal = [] {
        return QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                          "PrepareForSleep");
    };
    std::vector<QDBusMessage> wrong(5, signal());
    wrong[1] << QString("true");
    wrong[2] << 1;
    wrong[3] << true << QString("more");
    wrong[4] << QVariant::fromValue(QDBusVariant(true));
    for (const QDBusMessage& m : wrong)
        ASSERT_TRUE(login.send(m));
    constexpr size_t kFlood = 2000;
    std::vector<bool> sent;
    for (size_t i = 0; i < kFlood; ++i) {
        sent.push_back(i % 3 != 2);
        ASSERT_TRUE(login.send(PrepareForSleep(sent.back())));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (told.size() < kFlood && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(told, sent);

    QDBusConnection::disconnectFromBus("login1-forms");
}

// Without a system bus the watch is quiet and goes without waiting.
TEST(SleepWatch, WithoutABusNothingIsTold)
{
    testsupport::FreshMachine("sleep-watch-nobus");
    if (!testsupport::UseProcessBuses(testsupport::SystemBus::Absent))
        GTEST_SKIP() << "this process connected to a system bus already";
    bool told = false;
    SleepWatch watch([&](bool) { told = true; });
    watch.Wait();
    QCoreApplication::processEvents();
    EXPECT_FALSE(told);
}
