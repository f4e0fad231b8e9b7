#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QTimer>

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "foundation/Trace.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/SkinKit.h"
#include "online/ProviderCheck.h"
#include "platform/Clock.h"
#include "platform/Handles.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/WindowFinder.h"
#include "foundation/Md5.h"
#include "tests/support/BusPeer.h"
#include "tests/support/Programs.h"
#include "tests/tariff/TariffTestSupport.h"
#include "ui/DataExchange.h"
#include "ui/MainWindowTimers.h"
#include "tests/ui/Vorlando2xDlgTestSupport.h"
#include "ui/NotificationArea.h"
#include "ui/SplashWnd.h"
#include "foundation/KelpoStrings.h"
#include "tests/ui/FakeTrayHost.h"

namespace {

using mainwndtest::MainWindowTest;
using mainwndtest::Program;
using mainwndtest::PumpUntil;
using mainwndtest::kRealClock;
using mainwndtest::RecordingDlg;
using mainwndtest::Signed;

}  // namespace

TEST_F(MainWindowTest, InitialisationPublishesTheTitleCopiesDataFilesAndMakesBannerFolders)
{
    testsupport::WriteFile(programFolder / "rechnung.log", "installation\n");
    testsupport::WriteFile(programFolder / "screen.css", "body {}\n");
    testsupport::WriteFile(dataFolder / "rechnung.log", "the user's own\n");

    CVorlando2xDlg window;
    Initialise(window);

    EXPECT_EQ(window.windowTitle().toStdString(), title);
    EXPECT_EQ(platform::FindWindow(nullptr, title.c_str()), window.GetSafeHwnd());
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_VERSION), "Version 3.2");
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_STATUS), "");
    EXPECT_FALSE(window.Control(CVorlando2xDlg::IDC_TEST)->isVisibleTo(&window));
    for (int id : {1173, 1050, 1052, 1042, 1120, 2, 1084, 1051, 1053, 1071, 1146, 1245, 1246})
        EXPECT_NE(window.Control(id), nullptr) << id;

    EXPECT_EQ(testsupport::ReadFile(dataFolder / "rechnung.log"), "the user's own\n");
    EXPECT_EQ(testsupport::ReadFile(dataFolder / "screen.css"), "body {}\n");
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "print.css"));

    const std::string base = CVorlando2xDlg::GetAppDataFolder("AppData");
    EXPECT_EQ(window.GetBannerDownloadFolder(), base + "/Xaldo Vorlando/Banner/download");
    EXPECT_TRUE(std::filesystem::is_directory(window.GetBannerDownloadFolder()));
    EXPECT_TRUE(std::filesystem::is_directory(window.GetDefaultBannerFolder()));
    for (int n = 0; n < 10; ++n) {
        EXPECT_EQ(window.GetBannerSetFolder(n), base + "/Xaldo Vorlando/Banner/preinitactual_" + std::to_string(n));
        EXPECT_TRUE(std::filesystem::is_directory(window.GetBannerSetFolder(n)));
    }
    EXPECT_EQ(window.GetFreeAccountUserName().rfind("vorlando", 0), 0u);
}

// The controls are made late in the initialisation; its localisation still
// reaches them, and the title stays the published one.
TEST_F(MainWindowTest, TheLocalisationNamesTheControlsAndTheTitleStaysTheApplications)
{
    testsupport::WriteFile(programFolder / "kelpo.dat",
                           "[VorlandoDlg]\r\nTitle=MainTitle\r\nText_0=1247:Slogan\r\nText_1=1050:Dial\r\n");
    testsupport::WriteFile(programFolder / "strings.ge",
                           "[String Table]\r\nMainTitle=Hauptfenster\r\nSlogan=... immer auf der Suche nach den\r\n"
                           "Dial=&W\xE4hlen\r\n");

    CVorlando2xDlg window;
    Initialise(window);

    EXPECT_EQ(window.windowTitle().toStdString(), title);
    EXPECT_EQ(platform::FindWindow(nullptr, title.c_str()), window.GetSafeHwnd());
    EXPECT_EQ(window.ControlText(1247), "... immer auf der Suche nach den");
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_CONNECT), "&W\u00e4hlen");
}

// Before its controls exist the window may see an event loop (the splash's
// show runs one); under the skin's style sheet its controls still take the
// window's font, and the window keeps its size.
TEST_F(MainWindowTest, ControlsMadeAfterAnEventLoopKeepTheWindowsFontAndSize)
{
    const QString sheetBefore = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #1F4E79; padding: 3px 12px; }"));
    QSize untouched;
    {
        CVorlando2xDlg window;
        Initialise(window);
        untouched = window.size();
    }
    CVorlando2xDlg window;
    QCoreApplication::processEvents();
    Initialise(window);
    for (int id : {CVorlando2xDlg::IDC_CONNECT, CVorlando2xDlg::IDC_QUICKTEST, CVorlando2xDlg::IDC_VERSION})
        EXPECT_EQ(window.Control(id)->font().family().toStdString(), "MS Sans Serif") << id;
    EXPECT_EQ(window.size(), untouched);
    qApp->setStyleSheet(sheetBefore);
}

// While dialing, the information field names the attempt and the provider;
// a provider name of some thirty characters stays whole.
TEST_F(MainWindowTest, TheDialAttemptWithALongProviderNameFitsTheInformationField)
{
    CVorlando2xDlg window;
    Initialise(window);
    auto* field = qobject_cast<QLabel*>(window.Control(CVorlando2xDlg::IDC_INFOFELD));
    ASSERT_NE(field, nullptr);
    const QString text = QString::fromUtf8("Verbindungsaufbau Versuch-Nr.  2 mit 'Müller & Söhne Net Abendtarif'");
    EXPECT_LE(field->fontMetrics().horizontalAdvance(text), field->contentsRect().width());
}

// A start that shows the splash decodes the logos while the splash comes
// up and fills the list within its minimum: when the splash has gone, the
// window has both, as a start without the splash has them.
TEST_F(MainWindowTest, AStartWithTheSplashHasTheLogosAndTheListWhenTheSplashGoes)
{
    ASSERT_EQ(skinkit::Initialize(nullptr, "Vorlando", 0, nullptr), 1);
    ASSERT_EQ(skinkit::LoadSkinFile(PROGRAM_DIR "/kelpo.smf"), 1);
    {
        CVorlando2xDlg window;
        ASSERT_TRUE(window.CheckSingleInstance());
        ASSERT_TRUE(window.OnInitDialog());
        EXPECT_EQ(CSplashWnd::Current(), nullptr);
        const std::pair<int, const char*> logos[] = {{CVorlando2xDlg::IDC_LOGO, "skin/logo.png"},
                                                     {CVorlando2xDlg::IDC_BRISKO, "skin/brisko.png"}};
        for (const auto& [id, file] : logos) {
            auto* logo = qobject_cast<QLabel*>(window.Control(id));
            ASSERT_NE(logo, nullptr) << file;
            const QImage shown = logo->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage read = QImage(QStringLiteral(PROGRAM_DIR "/") + QString::fromUtf8(file))
                                    .convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(read.isNull()) << file;
            EXPECT_EQ(shown, read) << file;
        }
        const CSortListCtrl* list = window.GetProviderList();
        ASSERT_NE(list, nullptr);
        EXPECT_GT(list->GetItemCount(), 0);
        EXPECT_GE(list->GetSelectedItem(), 0);
    }
    skinkit::Exit();
}

TEST_F(MainWindowTest, TheProviderListShowsTheMeasuredSpeeds)
{
    CProviderCheckData measured;
    measured.m_providerId = "id-20005";
    measured.m_speed = "9,766";
    measured.m_date = COleDateTime(2026, 12, 1, 10, 0, 0);
    testsupport::WriteFile(dataFolder / providercheck::kFileName, providercheck::Serialize({measured}));

    CVorlando2xDlg window;
    Initialise(window);
    const CSortListCtrl* list = window.GetProviderList();
    ASSERT_NE(list, nullptr);
    std::map<std::string, std::string> speeds;
    for (int row = 0; row < list->GetItemCount(); ++row)
        speeds[list->GetItemText(row, 3)] = list->GetItemText(row, 2);
    EXPECT_EQ(speeds["Alpenfunk"], "9,766 KB");
    EXPECT_EQ(speeds["Elbkiesel"], "0 unbek.");
}

// At 18:00 Alpenfunk falls from 1.69 to 0.89 Ct: the idle list, and the
// provider a connect dials, take the new order at that moment. The
// ten-minute refresh is stopped, so only the price change can bring it.
TEST_F(MainWindowTest, TheIdleListTakesTheNewPricesAtTheMomentTheyChange)
{
    using namespace std::chrono_literals;
    const auto pinned = platform::clock::WallClock::from_time_t(tarifftest::LocalSeconds(2026, 12, 9, 17, 59, 58));
    platform::clock::Pin(pinned);
    // Loaded then: a file dated later than the clock would be of no known age.
    std::filesystem::last_write_time(dataFolder / "tarif.dat", std::chrono::file_clock::from_sys(pinned));
    CVorlando2xDlg window;
    Initialise(window);
    window.KillTimer(mainwnd::TIMER_LIST_REFRESH);
    const CSortListCtrl* list = window.GetProviderList();
    ASSERT_GT(list->GetItemCount(), 2);
    auto dialed = [&] { return window.GetActiveProvider()->GetCurrentTarif()->GetId(); };
    EXPECT_EQ(list->GetItemText(1, 3), "Müller & Söhne Net");
    EXPECT_EQ(dialed(), "id-20006");

    platform::clock::Advance(1500ms);
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(list->GetItemText(1, 3), "Müller & Söhne Net");

    platform::clock::Advance(1s);
    EXPECT_TRUE(PumpUntil([&] { return list->GetItemText(1, 3) == "Alpenfunk"; }, 10000));
    EXPECT_EQ(list->GetItemText(1, 1), "0.89 Ct");
    EXPECT_EQ(dialed(), "id-20005");
    platform::clock::Unpin();
}

TEST_F(MainWindowTest, MinimiseGoesToTheTrayAndTheTrayClickBringsTheWindowBack)
{
    CVorlando2xDlg window;
    Initialise(window);
    window.show();
    window.SendMessage(platform::WM_SYSCOMMAND, 0xF020, 0);
    // The offscreen platform has no notification area: the window minimises.
    ASSERT_TRUE(PumpUntil([&] { return window.Tray() != nullptr; }));
    EXPECT_TRUE(window.isMinimized() || !window.isVisible());
    window.SendMessage(CVorlando2xDlg::WM_APP_NOTIFY, 1242, 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

// A second start of the program asks the running one to show itself: from
// the tray that is the way back the tray icon takes, the icon goes.
TEST_F(MainWindowTest, ASecondStartBringsTheWindowBackFromTheTray)
{
    uitest::FakeTrayHost trayHost;
    trayHost.available = true;
    CVorlando2xDlg window;
    Initialise(window);
    window.show();
    window.SendMessage(platform::WM_SYSCOMMAND, 0xF020, 0);
    ASSERT_TRUE(PumpUntil([&] { return trayHost.icons.size() == 1 && !window.isVisible(); }));
    // The tray's icon file is read when the tray first shows, not at the start.
    QIcon shipped;
    shipped.addFile(QString::fromStdString(CVorlando2xDlg::IconFilePaths(window.GetSettings().GetProgramFolder())[2]));
    ASSERT_FALSE(shipped.isNull());
    EXPECT_EQ(trayHost.icons[0]->icon.pixmap(16).toImage(), shipped.pixmap(16).toImage());
    platform::ShowWindow(window.GetSafeHwnd(), platform::SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&] { return window.isVisible(); }));
    EXPECT_TRUE(trayHost.icons.empty());
}

// The setup wizard of a first start runs before the window is set up: a
// second start then brings the wizard forward, not the bare window over it.
TEST_F(MainWindowTest, ASecondStartDuringTheSetupWizardBringsTheWizardForward)
{
    CVorlando2xDlg window;
    QDialog wizard(&window);
    wizard.setWindowTitle("Vorlando Einrichtung");
    wizard.setModal(true);
    wizard.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &wizard);
    wizard.showMinimized();
    platform::ShowWindow(window.GetSafeHwnd(), platform::SW_RESTORE);
    PumpUntil([&] { return window.isVisible(); }, 500);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_FALSE(wizard.isMinimized());
}

// On a screen smaller than the window (640 x 480, or a large font) the
// window manager shows the title bar and leaves the button row below the
// screen's edge, where no mouse reaches it.
TEST_F(MainWindowTest, TheButtonRowIsBroughtOntoAScreenTooSmallForTheWindow)
{
    uitest::FakeTrayHost trayHost;
    trayHost.available = true;
    CVorlando2xDlg window;
    Initialise(window);
    const QRect area = window.screen()->availableGeometry();
    auto onScreen = [&](int id) {
        const QWidget* control = window.Control(id);
        return area.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    };
    const QPoint low(area.left() + 10, area.bottom() - 150);
    window.move(low);
    window.show();
    EXPECT_TRUE(onScreen(CVorlando2xDlg::IDC_CONNECT));
    EXPECT_TRUE(onScreen(CVorlando2xDlg::IDC_HELP));
    EXPECT_LE(window.frameGeometry().right(), area.right());

    // Taller than the screen: the buttons win over the window's head, also
    // after a trip to the tray.
    window.hide();
    window.setFixedHeight(area.height() + 60);
    window.move(area.topLeft());
    window.show();
    EXPECT_EQ(window.frameGeometry().bottom(), area.bottom());
    window.SendMessage(platform::WM_SYSCOMMAND, 0xF020, 0);
    ASSERT_TRUE(PumpUntil([&] { return trayHost.icons.size() == 1 && !window.isVisible(); }));
    window.SendMessage(CVorlando2xDlg::WM_APP_NOTIFY, 1242, 0);
    ASSERT_TRUE(PumpUntil([&] { return window.isVisible(); }));
    EXPECT_EQ(window.frameGeometry().bottom(), area.bottom());

    // A window that fits stays where it was put, and one put with its title
    // bar above the screen comes down to show it.
    window.hide();
    window.setFixedHeight(area.height() / 2);
    const QPoint put = area.topLeft() + QPoint(20, 30);
    window.move(put);
    window.show();
    EXPECT_EQ(window.pos(), put);
    window.hide();
    window.move(area.topLeft() + QPoint(20, -40));
    window.show();
    EXPECT_EQ(window.frameGeometry().top(), area.top());
}

// A dialog given a first size within the screen has its whole frame on the
// screen once shown, title bar and bottom edge, wherever it was put; one
// whose layout is taller than the screen keeps its bottom edge, with its
// buttons, on the screen.
TEST(WindowOnScreen, TheWholeFrameOfADialogIsBroughtOntoTheScreen)
{
    struct Case {
        const char* what;
        QSize size;         // asked for; beyond the area: as wide and tall as it
        QPoint from;        // from the area's top left
        int minimumHeight;  // of its layout, 0 for small
    };
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    const Case cases[] = {
        {"larger than the screen", area.size() + QSize(100, 100), {0, 0}, 0},
        {"fits, put low on the right", {300, 200}, {area.width() - 100, area.height() - 50}, 0},
        {"fits, put above the screen", {300, 200}, {10, -60}, 0},
        {"layout taller than the screen", {300, 200}, {10, 10}, area.height() + 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* body = new QLabel(QStringLiteral("Inhalt"), &dialog);
        body->setMinimumHeight(c.minimumHeight);
        layout->addWidget(body);
        ResizeWithinScreen(&dialog, c.size);
        dialog.move(area.topLeft() + c.from);
        dialog.show();
        ASSERT_TRUE(mainwndtest::PumpUntil([&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); }));
        QApplication::processEvents();
        const QRect frame = dialog.frameGeometry();
        EXPECT_GT(frame.width(), dialog.width()) << "the screen gives windows no frame";
        EXPECT_GE(frame.left(), area.left());
        EXPECT_LE(frame.right(), area.right());
        EXPECT_LE(frame.bottom(), area.bottom());
        if (c.minimumHeight == 0) {
            EXPECT_GE(frame.top(), area.top());
        }
        if (c.size.width() < area.width() && c.minimumHeight == 0) {
            EXPECT_EQ(dialog.size(), c.size) << "a dialog that fits keeps its size";
        }
    }
}

// Started with -m where the desktop has a notification area, the program
// lives there until it is ended: hiding the window must not end it. The
// tray icon brings the window back; minimising sends it there again.
TEST_F(MainWindowTest, StartedMinimisedTheProgramLivesInTheTray)
{
    uitest::FakeTrayHost trayHost;
    trayHost.available = true;
    CVorlando2xDlg window;
    CVorlando2xDlg::CommandLine commandLine;
    commandLine.minimized = true;
    window.SetCommandLine(commandLine);
    window.SetStartedByDialingLibrary(true);
    ASSERT_TRUE(window.CheckSingleInstance());

    enum class Step { ToTray, InTray, Restored, BackInTray, Done } step = Step::ToTray;
    QElapsedTimer clock;
    clock.start();
    qint64 inTraySince = 0;
    std::string idleTip;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool iconShown = trayHost.icons.size() == 1;
        switch (step) {
        case Step::ToTray:
            if (iconShown && !window.isVisible()) {
                EXPECT_FALSE(trayHost.icons[0]->icon.isNull());  // the shipped tray icon
                idleTip = trayHost.icons[0]->tip;
                inTraySince = clock.elapsed();
                step = Step::InTray;
            }
            break;
        case Step::InTray:
            // Long past the moment the program used to end.
            if (clock.elapsed() - inTraySince > 500) {
                trayHost.Click(0, tray::WM_LBUTTONUP);
                step = Step::Restored;
            }
            break;
        case Step::Restored:
            if (window.isVisible() && trayHost.icons.empty()) {
                window.setWindowState(Qt::WindowMinimized);
                step = Step::BackInTray;
            }
            break;
        case Step::BackInTray:
            if (iconShown && !window.isVisible()) {
                step = Step::Done;
                window.SendMessage(CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION);
            }
            break;
        case Step::Done: break;
        }
        if (clock.elapsed() > 15000)
            window.SendMessage(CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION);
    });
    poll.start(10);
    window.DoModal();
    EXPECT_EQ(step, Step::Done);
    EXPECT_EQ(idleTip, KelpoStrings().GetString(5736));
    EXPECT_FALSE(window.windowIcon().isNull());
}

// The keys go to the provider list at first. Return presses the button that
// has the focus, and from anywhere else "&Verbinden": "&Hilfe" reached by Tab
// opens the help and dials nothing.
TEST_F(MainWindowTest, ReturnPressesTheFocusedButtonAndElseConnects)
{
    CVorlando2xDlg window;
    Initialise(window);
    window.GetActiveProvider()->SetSkipPostConnectTasks(true);
    window.show();
    CSortListCtrl* list = window.GetProviderList();
    EXPECT_EQ(window.focusWidget(), list);
    // A provider that answers in the sample network.
    for (int row = 0; row < list->GetItemCount(); ++row)
        if (list->GetItemText(row, 3) == "Moselnetz")
            list->SelectItem(row, false);

    window.Control(CVorlando2xDlg::IDC_HELP)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window.Control(CVorlando2xDlg::IDC_HELP), Qt::Key_Return);
    EXPECT_EQ(platform::ReadShellLaunchLog(),
              std::vector<std::string>{(programFolder / "VorlandoHilfe" / "1000.html").string()});
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);

    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 1);
    window.OnTrennen();
}

// Started into the tray with old tariff data, the program offers the free
// tariff update when the user first brings the window back, and only then.
TEST_F(MainWindowTest, StartedMinimisedTheFreeUpdateOfferComesAtTheFirstRestore)
{
    const auto tarifFile = dataFolder / "tarif.dat";
    std::filesystem::last_write_time(tarifFile, std::filesystem::last_write_time(tarifFile) - std::chrono::hours(24 * 400));
    uitest::FakeTrayHost trayHost;
    trayHost.available = true;
    int offers = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QString::fromUtf8("Kostenlose Tarif-Aktualisierung")) {
                ++offers;
                top->close();
            }
    });
    watch.start(5);
    CVorlando2xDlg window;
    CVorlando2xDlg::CommandLine commandLine;
    commandLine.minimized = true;
    window.SetCommandLine(commandLine);
    Initialise(window);
    auto inTray = [&] { return trayHost.icons.size() == 1 && !window.isVisible(); };
    ASSERT_TRUE(PumpUntil(inTray));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(offers, 0);

    trayHost.Click(0, tray::WM_LBUTTONUP);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(offers, 1);

    window.SendMessage(platform::WM_SYSCOMMAND, 0xF020, 0);
    ASSERT_TRUE(PumpUntil(inTray));
    trayHost.Click(0, tray::WM_LBUTTONUP);
    EXPECT_TRUE(window.isVisible());
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(offers, 1);
}

// A window that notes which of its one-shot start timers fire, and runs none.
class StartTimersDlg : public CVorlando2xDlg {
public:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override
    {
        if (msg == platform::WM_TIMER && (wParam == 21 || wParam == 29 || wParam == 37)) {
            KillTimer(wParam);
            fired.insert(wParam);
            return 0;
        }
        return CVorlando2xDlg::WindowProc(msg, wParam, lParam);
    }
    std::set<platform::WPARAM> fired;
};

// Outdated tariffs keep the window in sight with its notice, and it dials
// nothing by itself; current ones let -m and Automatic "2" do their work.
TEST_F(MainWindowTest, AutomaticDialAndTheTrayAtStartWaitForCurrentTariffs)
{
    CSettings().SetAutomatic("2");
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "current" : "outdated");
        // Past the last validity day of every tariff of the sample file.
        if (!current) {
            ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::Now() + std::chrono::hours(24 * 366 * 80)));
        }
        StartTimersDlg window;
        CVorlando2xDlg::CommandLine commandLine;
        commandLine.minimized = true;
        window.SetCommandLine(commandLine);
        Initialise(window);
        EXPECT_EQ(window.Control(1208)->isVisibleTo(&window), !current);
        if (!current) {
            // Its three lines, each in full.
            const auto* notice = qobject_cast<const QLabel*>(window.Control(1208));
            ASSERT_NE(notice, nullptr);
            EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << notice->text().toStdString();
        }
        const uint64_t start = platform::clock::TickCount64();
        if (current)
            EXPECT_TRUE(PumpUntil([&] { return window.fired.count(21) && window.fired.count(29); }));
        else
            PumpUntil([&] { return platform::clock::TickCount64() - start > 3000; });
        EXPECT_EQ(window.fired.count(21), current ? 1u : 0u);
        EXPECT_EQ(window.fired.count(29), current ? 1u : 0u);
        EXPECT_EQ(window.fired.count(37), 0u);  // never with -m
    }
}

// The login manager's announcements on the system bus reach the window as
// the power events it refreshes the provider list on: suspend before the
// sleep, resume after it. The window listens once its start is over.
TEST_F(MainWindowTest, SleepAndWakeOnTheSystemBusReachTheWindow)
{
    if (!testsupport::UseProcessBuses(testsupport::SystemBus::Present))
        GTEST_SKIP() << "this process connected to its system bus without one";
    const testsupport::BusPeer& bus = testsupport::ProcessSystemBus();
    ASSERT_GT(bus.pid, 0) << testsupport::ReadFile(bus.log);
    QDBusConnection login = QDBusConnection::connectToBus(QString::fromStdString(bus.address), "login1");
    ASSERT_TRUE(login.isConnected() && login.registerService("org.freedesktop.login1"));
    const auto traceFile = root / "trace.txt";
    auto announce = [&](bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                         "PrepareForSleep");
        signal << sleeping;
        login.send(signal);
    };
    auto told = [&](const char* event) {
        return testsupport::ReadFile(traceFile).find(std::string("WM_POWERBROADCAST_1: ") + event) !=
               std::string::npos;
    };
    {
        CVorlando2xDlg window;
        Initialise(window);
        trace::Configure(true, traceFile.string());
        // Announced until the window listens: it begins to some moments
        // after the start.
        EXPECT_TRUE(PumpUntil([&] {
            announce(true);
            return told("4");
        }, 20000));
        EXPECT_FALSE(told("7"));
        announce(false);
        EXPECT_TRUE(PumpUntil([&] { return told("7"); }, 20000));
    }
    trace::Configure(false, "");
    QDBusConnection::disconnectFromBus("login1");
}

// The machine's clock set by another program reaches the window as the
// system tells it (the running connection's times follow it there); the
// time check of its own tells the window itself, so that is no news.
TEST_F(MainWindowTest, AClockSetByAnotherProgramReachesTheWindowOnce)
{
    const auto traceFile = root / "trace.txt";
    auto told = [&] {
        const std::string text = testsupport::ReadFile(traceFile);
        size_t count = 0;
        for (size_t at = text.find("TIMECHANGED"); at != std::string::npos; at = text.find("TIMECHANGED", at + 1))
            ++count;
        return count;
    };
    auto setElsewhere = [&](const char* ms) {
        // Written aside and renamed over the old one, as a setter does.
        const auto clockFolder = testsupport::PlatformRoot() / "clock";
        std::filesystem::create_directories(clockFolder);
        testsupport::WriteFile(clockFolder / "offset.other", ms);
        std::filesystem::rename(clockFolder / "offset.other", clockFolder / "offset");
    };
    {
        CVorlando2xDlg window;
        Initialise(window);
        trace::Configure(true, traceFile.string());
        setElsewhere("3600000\n");
        EXPECT_TRUE(PumpUntil([&] { return told() == 1; }, 20000));
        setElsewhere("-3600000\n");
        EXPECT_TRUE(PumpUntil([&] { return told() == 2; }, 20000));

        ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::Now() + std::chrono::hours(2)));
        const uint64_t start = platform::clock::TickCount64();
        PumpUntil([&] { return platform::clock::TickCount64() - start > 500; });
        EXPECT_EQ(told(), 2u);
    }
    trace::Configure(false, "");
}

// Senders rely on the answers: the message-map entries answer 0, the
// window procedure 1, a clock change 0.
TEST_F(MainWindowTest, PrivateMessagesGiveTheirAnswers)
{
    CVorlando2xDlg window;
    Initialise(window);
    const std::pair<platform::UINT, platform::LRESULT> answers[] = {
        {0x403, 0}, {0x405, 0}, {0x406, 0}, {0x407, 0}, {0x408, 0}, {0x409, 0}, {0x414, 0}, {0x415, 0},
        {0x40C, 1}, {0x411, 1}, {0x412, 1}, {0x466, 1}, {0x4C9, 1}, {0x4D8, 1},
        {platform::WM_TIMECHANGE, 0}, {platform::WM_POWERBROADCAST, 1},
    };
    for (const auto& [msg, answer] : answers)
        EXPECT_EQ(window.SendMessage(msg, 0, 0), answer) << std::hex << msg;
    EXPECT_FALSE(window.EndedDuringInit());
    EXPECT_EQ(window.SendMessage(platform::WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_TRUE(window.EndedDuringInit());
}

TEST_F(MainWindowTest, BannerFoldersFallBackToTheProgramFolderWithoutTheShellFolder)
{
    ASSERT_FALSE(CVorlando2xDlg::GetAppDataFolder("AppData").empty());
    platform::HKEY key{};
    ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, platform::kShellFoldersKey, 0,
                                     platform::KEY_ALL_ACCESS, &key),
              0);
    platform::RegDeleteValue(key, "AppData");
    platform::RegCloseKey(key);
    EXPECT_EQ(CVorlando2xDlg::GetAppDataFolder("AppData"), programFolder.string());
}

// A second start hands its command line to the first window and ends.
TEST_F(MainWindowTest, SecondStartHandsItsCommandToTheRunningWindow)
{
    struct Case {
        QStringList arguments;
        platform::UINT expected;  // 0: nothing is posted
    };
    const Case cases[] = {
        {Signed({"-cut"}), CVorlando2xDlg::WM_REMOTE_HANGUP},
        {Signed({"-connect"}), CVorlando2xDlg::WM_REMOTE_RECONNECT},
        {Signed({"-exit"}), CVorlando2xDlg::WM_REMOTE_QUIT},
        {Signed({"-btx", "-ras", "Mein Anbieter"}), CVorlando2xDlg::WM_REMOTE_DIALENTRY},
        {{}, 0},
    };
    for (const Case& c : cases) {
        RecordingDlg window;
        window.obeyRemoteCommands = false;
        Initialise(window);
        std::error_code ec;
        std::filesystem::remove(window.RasNameFilePath(), ec);

        Program second(programFolder, c.arguments, "vorlando", kRealClock);
        ASSERT_TRUE(second.WaitForEnd()) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(second.ExitCode(), 0);
        ASSERT_TRUE(PumpUntil([&] { return !window.showRequests.empty(); }))
            << second.Process().readAllStandardError().toStdString();
        EXPECT_EQ(window.showRequests.front(), platform::SW_RESTORE);
        if (c.expected == 0) {
            PumpUntil([] { return false; }, 300);
            EXPECT_FALSE(window.Received(CVorlando2xDlg::WM_REMOTE_HANGUP));
            EXPECT_FALSE(window.Received(CVorlando2xDlg::WM_REMOTE_RECONNECT));
            continue;
        }
        ASSERT_TRUE(PumpUntil([&] { return window.Received(c.expected); })) << c.expected;
        for (const auto& m : window.messages) {
            if (m.msg != c.expected)
                continue;
            EXPECT_EQ(m.wParam, 8u);
            EXPECT_EQ(m.lParam, 15);
        }
        if (c.expected == CVorlando2xDlg::WM_REMOTE_DIALENTRY) {
            EXPECT_EQ(testsupport::ReadFile(window.RasNameFilePath()), "Mein Anbieter\n");
        }
    }
}

// Any other program of the user finds the window too. What it posts is never
// taken for a pointer (a timer procedure, the time check's text, a date) and
// its remote commands are refused: only a start of our own may dial.
TEST_F(MainWindowTest, AProgramNotOursCannotCrashOrCommandTheWindow)
{
    RecordingDlg window;
    Initialise(window);
    testsupport::WriteFile(window.RasNameFilePath(), "Mein Anbieter\n");
    const std::string post = std::string(TEST_BIN_DIR) + "/msg_post";
    const std::vector<std::vector<std::string>> cases = {
        {"0x113", "1", "4096"},     // WM_TIMER with an address
        {"0x40C", "1038", "12345"}, // WM_TIMESERVER_RESULT with a number for its text
        {"0x411", "0", "12345"},    // WM_CONNECTION_TIME_SHIFTED with a number for its date
        {"0x407", "8", "15"},       // dial the entry of "rasname.etc"
        {"0x406", "8", "15"},
    };
    for (const auto& c : cases) {
        QProcess other;
        other.start(QString::fromStdString(post),
                    {QString::fromStdString(title), QString::fromStdString(c[0]), QString::fromStdString(c[1]),
                     QString::fromStdString(c[2])});
        ASSERT_TRUE(PumpUntil([&] { return other.state() == QProcess::NotRunning; })) << c[0];
        EXPECT_EQ(other.exitCode(), 5) << c[0];  // refused
    }
    PumpUntil([] { return false; }, 300);
    for (platform::UINT msg : {0x40Cu, 0x411u, 0x406u, 0x407u})
        EXPECT_FALSE(window.Received(msg)) << msg;
    EXPECT_TRUE(std::filesystem::exists(window.RasNameFilePath()));
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_STATUS), "");
}

TEST_F(MainWindowTest, SecondStartWithoutAWindowEndsWithoutPosting)
{
    const platform::HANDLE instance = platform::CreateMutex(nullptr, false, ("VORLANDO_" + partnerId).c_str());
    ASSERT_NE(instance, nullptr);
    Program second(programFolder, Signed({"-cut"}), "vorlando", kRealClock);
    ASSERT_TRUE(second.WaitForEnd());
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_EQ(platform::FindWindow(nullptr, title.c_str()), platform::HWND{});
    platform::CloseHandle(instance);
}

// The updater's request ends the program without its question, and the
// connected mutex is left abandoned for the dialing library.
TEST_F(MainWindowTest, QuitWithoutQuestionEndsTheProgramWithTheConnectedMutexAbandoned)
{
    const platform::HANDLE connected =
        platform::CreateMutex(nullptr, false, ("VORLANDOCONNECTED_" + partnerId).c_str());
    ASSERT_NE(connected, nullptr);
    Program first(programFolder, {});
    platform::HWND window{};
    ASSERT_TRUE(PumpUntil([&] { return (window = platform::FindWindow(nullptr, title.c_str())) != platform::HWND{}; }));
    ASSERT_TRUE(platform::PostMessage(window, CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION, 0, 0));
    ASSERT_TRUE(first.WaitForEnd());
    EXPECT_EQ(first.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(platform::WaitForSingleObject(connected, 0), platform::WAIT_ABANDONED);
    platform::ReleaseMutex(connected);
    platform::CloseHandle(connected);
}

// A failed start-up check ends the program by itself, and the dialing
// library waiting for it finds the connected mutex abandoned (a cancel).
TEST_F(MainWindowTest, FailedStartUpCheckEndsTheProgramWithTheConnectedMutexAbandoned)
{
    // A machine without the Remote Access Service: the check fails at once.
    testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "RASAPI32.DLL\n");
    const platform::HANDLE connected =
        platform::CreateMutex(nullptr, false, ("VORLANDOCONNECTED_" + partnerId).c_str());
    ASSERT_NE(connected, nullptr);
    Program first(programFolder, {});
    ASSERT_TRUE(first.WaitForEnd());
    EXPECT_EQ(first.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(platform::WaitForSingleObject(connected, 0), platform::WAIT_ABANDONED);
    platform::ReleaseMutex(connected);
    platform::CloseHandle(connected);
}

// A connected dialer holds the login: it writes no core file unless a
// developer asks for them.
TEST_F(MainWindowTest, TheProgramWritesNoCoreFileUnlessADeveloperAsks)
{
    testsupport::CoreFilesAllowed cores;
    if (cores.limit() == 0)
        GTEST_SKIP() << "core files are off for this user";
    for (bool developer : {false, true}) {
        Program dialer(programFolder, {}, "vorlando", developer ? QStringList{"PLATFORM_CORE_DUMPS=1"} : QStringList{});
        platform::HWND window{};
        ASSERT_TRUE(PumpUntil([&] { return (window = platform::FindWindow(nullptr, title.c_str())) != platform::HWND{}; }));
        // A core file takes more than one byte.
        EXPECT_EQ(testsupport::CoreFileLimit(static_cast<pid_t>(dialer.Process().processId())),
                  developer ? std::to_string(cores.limit()) : "1");
        ASSERT_TRUE(platform::PostMessage(window, CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION, 0, 0));
        ASSERT_TRUE(dialer.WaitForEnd());
    }
}
