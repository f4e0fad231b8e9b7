#include "ui/SystemTray.h"

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QMenu>
#include <QToolTip>

#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/OsVersion.h"
#include "tests/support/TestRoot.h"
#include "tests/ui/FakeTrayHost.h"
#include "ui/BalloonHelp.h"
#include "ui/TrayMainWindow.h"

namespace {

using Message = std::pair<platform::UINT, platform::WPARAM>;
constexpr Message kRestoreRequest{0x4C9, 1242};

// Runs a job as the watched window is hidden.
class HideWatch : public QObject {
public:
    explicit HideWatch(std::function<void()> job) : m_job(std::move(job)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_job();
        return false;
    }

private:
    std::function<void()> m_job;
};

class SystemTrayTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        m_icons.tray = uitest::ColourIcon(Qt::blue);
        m_icons.connected = uitest::ColourIcon(Qt::green);
        m_icons.window16 = uitest::ColourIcon(Qt::red);
        m_window.show();
    }
    void TearDown() override
    {
        m_tray.reset();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<CBalloonHelp*>(window))
                delete window;
        platform::clock::Unpin();
    }

    uitest::FakeTrayHost::Icon& ShownIcon()
    {
        EXPECT_EQ(m_host.icons.size(), 1u);
        return *m_host.icons.at(0);
    }
    std::vector<platform::UINT> PumpedCommands()
    {
        platform::PumpWaitingMessages();
        std::vector<platform::UINT> commands;
        for (const Message& message : m_window.messages)
            if (message.first == platform::WM_COMMAND)
                commands.push_back(platform::LOWORD(message.second));
        return commands;
    }
    QAction* MenuItem(const QString& text)
    {
        for (QAction* action : m_tray->GetSubMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    uitest::FakeTrayHost m_host;
    uitest::FakeMainWindow m_window;
    traywindow::TrayIcons m_icons;
    std::unique_ptr<CSystemTray> m_tray;
};

TEST_F(SystemTrayTest, GoingToTheTrayHidesTheWindowBehindAnIconWithTipAndMenu)
{
    struct Case {
        bool connected;
        platform::UINT menuId;
        bool disconnectEnabled;
    };
    for (const Case& c : {Case{false, 172, false}, Case{true, 173, true}}) {
        SCOPED_TRACE(c.connected);
        m_window.show();
        ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, c.connected, m_icons));
        EXPECT_FALSE(m_window.isVisible());
        EXPECT_TRUE(m_tray->IsEnabled());
        EXPECT_EQ(m_tray->GetIconId(), c.menuId);
        uitest::FakeTrayHost::Icon& icon = ShownIcon();
        EXPECT_EQ(icon.icon.cacheKey(), (c.connected ? m_icons.connected : m_icons.tray).cacheKey());
        EXPECT_EQ(icon.tip, "Vorlando - nicht verbunden");
        EXPECT_EQ(icon.tip, KelpoStrings().GetString(5736));

        QMenu* menu = m_tray->GetSubMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 4);
        EXPECT_EQ(MenuItem("Verbindung trennen")->isEnabled(), c.disconnectEnabled);
        EXPECT_TRUE(menu->actions()[1]->isSeparator());
        EXPECT_EQ(menu->defaultAction(), MenuItem("Wiederherstellen"));
        EXPECT_NE(MenuItem("Beenden"), nullptr);
    }
    // Each trip replaced the tray object: one icon is left.
    EXPECT_EQ(m_host.icons.size(), 1u);
}

TEST_F(SystemTrayTest, LeftClickRestoresTheWindowAndRunsTheOfferCheck)
{
    int offerChecks = 0;
    m_window.onMessage = [&](platform::UINT msg, platform::WPARAM wParam) {
        if (Message(msg, wParam) == kRestoreRequest)
            traywindow::RestoreFromTray(m_tray.get(), &m_window, [&] { ++offerChecks; });
    };
    ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, false, m_icons));

    m_host.Click(0, tray::WM_MBUTTONUP);  // other mouse messages do nothing
    EXPECT_TRUE(m_window.messages.empty());
    m_host.Click(0, tray::WM_LBUTTONUP);
    EXPECT_EQ(m_window.messages, std::vector<Message>{kRestoreRequest});
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(m_host.icons.empty());
    EXPECT_EQ(offerChecks, 1);
    // The tray object stays until the next trip to the tray.
    ASSERT_NE(m_tray, nullptr);
    EXPECT_FALSE(m_tray->IsEnabled());
}

// A dialog open over the window is minimised with it by the window manager:
// back from the tray it comes back too, so a modal one does not leave the
// window blocked with nothing to click.
TEST_F(SystemTrayTest, DialogsOfTheWindowComeBackFromTheTrayWithIt)
{
    QDialog dialog(&m_window);
    QWidget foreign;
    foreign.show();
    foreign.showMinimized();
    bool restored = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, false, m_icons));
        dialog.showMinimized();
        traywindow::RestoreFromTray(m_tray.get(), &m_window, nullptr);
        restored = dialog.isVisible() && !dialog.isMinimized();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(restored);
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(foreign.isMinimized());  // a window of its own is left as it is
}

// The tip after a connect is still open when the window goes to the tray:
// the window manager hands the hidden window's focus elsewhere (here to
// another window), and the tip must get it back, or its keys go nowhere.
TEST_F(SystemTrayTest, ADialogOpenWhenTheWindowGoesToTheTrayKeepsTheKeys)
{
    QDialog dialog(&m_window);
    QWidget elsewhere;
    elsewhere.show();
    HideWatch focusGoesElsewhere([&] { elsewhere.activateWindow(); });
    m_window.installEventFilter(&focusGoesElsewhere);
    QWidget* active = nullptr;
    QTimer::singleShot(0, [&] {
        dialog.activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, true, m_icons));
        QApplication::processEvents();
        active = QApplication::activeWindow();
        dialog.reject();
    });
    dialog.exec();
    EXPECT_EQ(active, &dialog);
}

TEST_F(SystemTrayTest, RightClickMenuSendsItsCommandsToTheMainWindow)
{
    for (const bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        m_window.messages.clear();
        ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, connected, m_icons));
        m_host.Click(0, tray::WM_RBUTTONUP);
        QMenu* menu = m_tray->GetSubMenu();
        EXPECT_TRUE(menu->isVisible());
        for (const char* item : {"Verbindung trennen", "Wiederherstellen", "Beenden"})
            MenuItem(item)->trigger();
        menu->hide();
        const std::vector<platform::UINT> expected =
            connected ? std::vector<platform::UINT>{40006, 40002, 40004} : std::vector<platform::UINT>{40002, 40004};
        EXPECT_EQ(PumpedCommands(), expected);
        // The menu is followed by a null message, as on a desktop that
        // needs one to let the menu close.
        EXPECT_EQ(m_window.messages.front(), Message(platform::WM_NULL, 0));
    }
}

TEST_F(SystemTrayTest, WithoutNotificationAreaTheWindowIsMinimisedInstead)
{
    struct Case {
        const char* name;
        bool trayAvailable;
        uint32_t windowsMajor;
    };
    for (const Case& c : {Case{"desktop without tray", false, 5}, Case{"Windows before 4", true, 3}}) {
        SCOPED_TRACE(c.name);
        m_host.available = c.trayAvailable;
        platform::OsVersionInfo version;
        version.major = c.windowsMajor;
        ASSERT_TRUE(platform::SetOsVersion(version));
        m_window.showNormal();

        EXPECT_FALSE(traywindow::CreateTrayIcon(m_tray, &m_window, false, m_icons));
        EXPECT_TRUE(m_window.isVisible());
        EXPECT_TRUE(m_window.isMinimized());
        EXPECT_TRUE(m_host.icons.empty());
        ASSERT_NE(m_tray, nullptr);
        EXPECT_FALSE(m_tray->IsEnabled());
        EXPECT_FALSE(m_tray->SetTooltipText("Zeit(h):00:00:01"));

        // A restore request (a balloon click) still brings it back.
        traywindow::RestoreFromTray(m_tray.get(), &m_window, nullptr);
        EXPECT_FALSE(m_window.isMinimized());
    }
}

// The panel holding the notification area ends while the window hides
// behind its icon: the window comes back minimised, within the user's
// reach; when a panel is back the icon answers again.
TEST_F(SystemTrayTest, WindowComesBackMinimisedWhenTheNotificationAreaGoes)
{
    ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, true, m_icons));
    ASSERT_FALSE(m_window.isVisible());

    m_host.SetAvailable(false);
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(m_window.isMinimized());
    EXPECT_TRUE(m_tray->IsEnabled());

    m_host.SetAvailable(true);
    EXPECT_TRUE(m_window.isMinimized());
    m_window.onMessage = [&](platform::UINT msg, platform::WPARAM wParam) {
        if (Message(msg, wParam) == kRestoreRequest)
            traywindow::RestoreFromTray(m_tray.get(), &m_window, nullptr);
    };
    m_host.Click(0, tray::WM_LBUTTONUP);
    EXPECT_FALSE(m_window.isMinimized());

    // Back on the screen, the window stays as the user has it.
    m_host.SetAvailable(false);
    EXPECT_FALSE(m_window.isMinimized());
}

TEST_F(SystemTrayTest, CostTipIsCutTo127CharactersWithoutSplittingALetter)
{
    ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, true, m_icons));
    traywindow::SetCostTip(m_tray.get(), "00:12:05", "  0.236", "Sparfüchse Call-by-Call");
    EXPECT_EQ(ShownIcon().tip, "Zeit(h):00:12:05 | Kosten(EUR):   0.236 | Sparfüchse Call-by-Call");

    // 124 ASCII characters (42 of them before the name), then four
    // letters of two bytes each: the third of them is the 127th character.
    const std::string head(124 - 42, 'x');
    traywindow::SetCostTip(m_tray.get(), "00:12:05", "  0.236", head + "äöüß");
    const std::string tip = ShownIcon().tip;
    EXPECT_EQ(tip, traywindow::CostTip("00:12:05", "  0.236", head + "äöü"));
    EXPECT_EQ(QString::fromStdString(tip).size(), 127);
    EXPECT_EQ(m_tray->GetTooltipText(), tip);
}

TEST_F(SystemTrayTest, HangUpInTheTrayShowsTheIdleTipAndGreysDisconnect)
{
    ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, true, m_icons));
    traywindow::SetCostTip(m_tray.get(), "00:00:09", "  0.010", "Billig");
    traywindow::UpdateTrayIcon(m_tray.get(), false, m_icons);
    traywindow::ShowDisconnectedTray(m_tray.get(), &m_window);
    EXPECT_EQ(ShownIcon().tip, "Vorlando - nicht verbunden");
    EXPECT_EQ(ShownIcon().icon.cacheKey(), m_icons.tray.cacheKey());
    EXPECT_FALSE(MenuItem("Verbindung trennen")->isEnabled());

    // With the window on the screen the tray is left alone.
    ASSERT_TRUE(traywindow::CreateTrayIcon(m_tray, &m_window, true, m_icons));
    traywindow::SetCostTip(m_tray.get(), "00:00:09", "  0.010", "Billig");
    m_window.show();
    traywindow::ShowDisconnectedTray(m_tray.get(), &m_window);
    EXPECT_EQ(ShownIcon().tip, "Zeit(h):00:00:09 | Kosten(EUR):   0.010 | Billig");
    EXPECT_TRUE(MenuItem("Verbindung trennen")->isEnabled());
    traywindow::ShowDisconnectedTray(nullptr, &m_window);
}

TEST_F(SystemTrayTest, HiddenIconComesBackAndDestructionRemovesIt)
{
    m_tray = std::make_unique<CSystemTray>();
    ASSERT_TRUE(m_tray->Create(&m_window, nullptr, 0x40A, "Tipp", m_icons.tray, 172));
    ASSERT_EQ(m_host.icons.size(), 1u);
    m_tray->HideIcon();
    EXPECT_TRUE(m_host.icons.empty());
    EXPECT_TRUE(m_tray->IsHidden());
    m_tray->ShowIcon();
    EXPECT_EQ(ShownIcon().tip, "Tipp");
    EXPECT_EQ(ShownIcon().icon.cacheKey(), m_icons.tray.cacheKey());
    // The icon answers clicks again.
    m_host.Click(0, tray::WM_LBUTTONUP);
    EXPECT_EQ(m_window.messages, std::vector<Message>{kRestoreRequest});

    m_tray.reset();
    EXPECT_TRUE(m_host.icons.empty());
}

TEST_F(SystemTrayTest, ClicksGoToTheParentWhenOneIsGiven)
{
    uitest::FakeMainWindow parent;
    m_tray = std::make_unique<CSystemTray>();
    ASSERT_TRUE(m_tray->Create(&m_window, &parent, 0x40A, "", m_icons.tray, 173));
    m_host.Click(0, tray::WM_LBUTTONUP);
    EXPECT_EQ(parent.messages, std::vector<Message>{Message(0x40A, 173)});
    EXPECT_TRUE(m_window.messages.empty());
}

TEST_F(SystemTrayTest, OfferBalloonComesAtTheFourthRequestOrAfterFourDays)
{
    using namespace std::chrono_literals;
    platform::clock::Pin(platform::clock::Now());
    int shown = 0;
    std::string title;
    const traywindow::BalloonShower show = [&](const std::string& t, const std::string&, const std::string& link) {
        ++shown;
        title = t;
        EXPECT_EQ(link, "");
    };
    CSettings settings;
    // The first request ever: the last balloon is long ago.
    traywindow::ShowOfferBalloon(settings, show);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(title, "Vorlando-Tipp");
    EXPECT_EQ(settings.GetBalloonHelpRetries(), 0);
    EXPECT_EQ(settings.GetBalloonHelpTime(), static_cast<int>(platform::clock::NowSeconds()));

    for (int request = 1; request <= 3; ++request) {
        platform::clock::Advance(1h);
        traywindow::ShowOfferBalloon(settings, show);
        EXPECT_EQ(shown, 1) << request;
    }
    EXPECT_EQ(CSettings().GetBalloonHelpRetries(), 3);
    platform::clock::Advance(1h);
    traywindow::ShowOfferBalloon(settings, show);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(settings.GetBalloonHelpRetries(), 0);

    platform::clock::Advance(4 * 24h - 1s);
    traywindow::ShowOfferBalloon(settings, show);
    EXPECT_EQ(shown, 2);
    platform::clock::Advance(1s);
    traywindow::ShowOfferBalloon(settings, show);
    EXPECT_EQ(shown, 3);

    // A count damaged in the hive: beyond the requests the balloon is due;
    // below 0 the count starts afresh.
    settings.SetBalloonHelpRetries(std::numeric_limits<int>::max());
    traywindow::ShowOfferBalloon(settings, show);
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(settings.GetBalloonHelpRetries(), 0);
    settings.SetBalloonHelpRetries(-7);
    traywindow::ShowOfferBalloon(settings, show);
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(settings.GetBalloonHelpRetries(), 1);
}

}  // namespace

// The cost tip the user hovers over keeps counting while it is on screen;
// a tip another control shows is left alone.
TEST(ShownTrayTip, FollowsTheIconsTipOnlyWhileItShowsIt)
{
    QWidget under;
    under.resize(200, 100);
    under.show();
    const QPoint at = under.mapToGlobal(QPoint(50, 50));
    QToolTip::showText(at, QStringLiteral("Online seit 00:01\nKosten: 0,02 EUR"), &under);
    ASSERT_TRUE(QToolTip::isVisible());
    tray::FollowShownTip(QStringLiteral("Online seit 00:01\nKosten: 0,02 EUR"),
                         QStringLiteral("Online seit 00:02\nKosten: 0,04 EUR"));
    EXPECT_EQ(QToolTip::text().toStdString(), "Online seit 00:02\nKosten: 0,04 EUR");
    tray::FollowShownTip(QStringLiteral("Offline"), QStringLiteral("Online"));
    EXPECT_EQ(QToolTip::text().toStdString(), "Online seit 00:02\nKosten: 0,04 EUR");
    QToolTip::hideText();
}
