// The main window: construction, initialisation and shutdown.
#include "ui/Vorlando2xDlg.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QShortcut>

#include "brindlcomm/CommTrace.h"
#include "connection/RasEntryAdapter.h"
#include "foundation/KelpoConfig.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Trace.h"
#include "foundation/WindowsVersion.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/ExposeWait.h"
#include "foundation/gui/HeapTrim.h"
#include "foundation/gui/SkinKit.h"
#include "foundation/gui/SkinMagicTools.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/NamedMutex.h"
#include "platform/ShellFolders.h"
#include "protection/DialerProtection.h"
#include "ui/DlgAusgabeProviderTest.h"
#include "ui/HyperLink.h"
#include "ui/MainWindowTimers.h"
#include "ui/PshSheet.h"
#include "ui/SortListCtrl.h"
#include "ui/SplashWnd.h"
#include "ui/StartAhead.h"
#include "ui/ControllerDialogs.h"
#include "ui/Vorlando2xDlgSystemEvents.h"

namespace {

// Files an installation leaves in the program folder for every user.
constexpr const char* kDataFiles[] = {"rechnung.log", "rechnung.gif", "logo.gif",         "brisko.gif",
                                      "screen.css",   "print.css",    "providercheck.usr"};

// Timers the initialisation and the window itself set.
constexpr platform::UINT_PTR kTimerCreate = 27;
constexpr platform::UINT_PTR kTimerListRefresh = 20;
constexpr platform::UINT_PTR kTimerAutoConnect = 21;
constexpr platform::UINT_PTR kTimerHideToTray = 29;
constexpr platform::UINT_PTR kTimerSurvey = 36;
constexpr platform::UINT_PTR kTimerFreeUpdateOffer = 37;
constexpr int kFirstExposeWaitMs = 1000;
// Killed when the window goes, the dialer protection's watches first.
constexpr platform::UINT_PTR kTimersKilledAtDestroy[] = {30, 31, 32, 1,  20, 21, 22, 23, 24, 25,
                                                         26, 27, 28, 29, 33, 35, 34, 36, 37, 39};

void CreateDirectoryPath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
}

std::string& BannerFolderText(int which)
{
    static std::string folders[4];
    return folders[which];
}

// The window whose line the end of the process hangs up, when the process
// ends under it.
CVorlando2xDlg* g_windowAtExit = nullptr;

unsigned IconTraceValue(const QIcon& icon) { return icon.isNull() ? 0u : static_cast<unsigned>(icon.cacheKey()); }

}  // namespace

CVorlando2xDlg::CVorlando2xDlg(QWidget* parent)
    : QDialog(parent), platform::MessageTarget(platform::MessageTarget::Kind::TopLevel)
{
    // Qt polishes a new window at its next event loop, and the splash's
    // show runs one before this window's controls exist; under a style
    // sheet, controls made in a polished window take the application's font
    // instead of the window's. Polished when shown, with its controls.
    QCoreApplication::removePostedEvents(this, QEvent::PolishRequest);
    LoadIcons();
    m_freeAccountUserName = m_settings.GetFreeAccountUserName();
    m_protection = std::make_unique<protection::DialerProtection>(m_settings, *this);
    // F1 is the window's help request, as Windows sends it.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    QObject::connect(help, &QShortcut::activated, this, [this] { SendMessage(platform::WM_HELP, 0, 0); });
}

// The controls are made when first needed. The start-up check needs none of
// them, so the initialisation makes them once the splash is up, whose wait
// hides the work; whatever asks for one earlier (a line of the check that
// writes into the window, a caller right after the construction) gets them
// at once, with the initialisation's part done as it would have been.
void CVorlando2xDlg::EnsureControls()
{
    if (m_controlsMade)
        return;
    m_controlsMade = true;
    CreateControls();
    m_listContext.list = m_providerList;
    auto onClick = [this](int controlId, void (CVorlando2xDlg::*handler)()) {
        if (auto* button = qobject_cast<QAbstractButton*>(Control(controlId)))
            QObject::connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    onClick(IDC_CONNECT, &CVorlando2xDlg::OnVerbinden);
    onClick(IDC_HANGUP, &CVorlando2xDlg::OnTrennen);
    onClick(IDC_QUIT, &CVorlando2xDlg::OnCancel);
    onClick(IDC_OPTIONS, &CVorlando2xDlg::OnOptionen);
    onClick(IDC_COSTS, &CVorlando2xDlg::OnKosten);
    onClick(IDC_PROVIDERTEST, &CVorlando2xDlg::OnProviderTest);
    onClick(IDC_DETAILS, &CVorlando2xDlg::OnDetails);
    onClick(IDC_EDIT_LOGIN, &CVorlando2xDlg::OnEditLogin);
    onClick(IDC_HELP, &CVorlando2xDlg::OnHilfe);
    onClick(IDC_QUICKTEST, &CVorlando2xDlg::OnQuickTest);
    onClick(IDC_BUNDLING, &CVorlando2xDlg::OnChannelBundling);
    onClick(IDC_REC_SEND, &CVorlando2xDlg::OnRecommendSend);
    onClick(IDC_REC_CANCEL, &CVorlando2xDlg::OnRecommendCancel);
    onClick(IDC_REC_PREVIEW, &CVorlando2xDlg::OnRecommendPreview);
    WatchRecommendationFields();
    if (m_inInit)
        InitControls();
}

void CVorlando2xDlg::EndWithoutDisplay()
{
    if (CVorlando2xDlg* window = std::exchange(g_windowAtExit, nullptr))
        window->HangUpWithoutDisplay();
}

void CVorlando2xDlg::GuardLineAtProcessEnd()
{
    // When the X server goes, Qt ends the process from inside whatever loop
    // runs: the line would stay up, unbilled, until the next start took it
    // over. Hooked anew for each line: what was set up meanwhile (a thread's
    // tables, a library) ends at the process's end before an earlier hook.
    if (std::atexit(&CVorlando2xDlg::EndWithoutDisplay) == 0)
        g_windowAtExit = this;
}

CVorlando2xDlg::~CVorlando2xDlg()
{
    if (g_windowAtExit == this)
        g_windowAtExit = nullptr;
    DestroyMainWindow();
    if (m_hInstanceMutex)
        platform::CloseHandle(m_hInstanceMutex);
    // An owned connected mutex stays owned after its handle is closed, so
    // the end of this thread still leaves it abandoned.
    if (m_hConnectedMutex)
        platform::CloseHandle(m_hConnectedMutex);
}

std::unique_ptr<CVorlando2xApp::MainWindow> CVorlando2xDlg::Create(CVorlando2xApp& app)
{
    // The splash's picture takes some milliseconds to decode: done beside
    // building the window, it is ready when the splash comes. The logos
    // follow on the same thread while the splash comes up, for the controls
    // made behind it.
    if (!app.StartedByDialingLibrary())
        skinkit::PrepareObjects({"Splash", "Logo", "Brisko"});
    auto window = std::make_unique<CVorlando2xDlg>();
    CommandLine commandLine;
    commandLine.connect = app.IsConnect();
    commandLine.btx = app.IsBtx();
    commandLine.cut = app.IsCut();
    commandLine.exit = app.IsExit();
    commandLine.minimized = app.GetStartMinimized();
    commandLine.rasEntry = app.RasEntry();
    window->SetCommandLine(commandLine);
    return window;
}

QWidget* CVorlando2xDlg::Control(int controlId) const
{
    auto* self = const_cast<CVorlando2xDlg*>(this);
    self->EnsureControls();
    return FindControl(self, controlId);
}

std::string CVorlando2xDlg::ControlText(int controlId) const
{
    QWidget* control = Control(controlId);
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text().toStdString();
    if (control)
        return control->property("title").toString().toStdString();
    return {};
}

// Modal run ---------------------------------------------------------------

int CVorlando2xDlg::DoModal()
{
    m_ran = true;
    if (!m_ended)
        OnInitDialog();
    // A loop of our own, not QDialog::exec(): exec() would undo an EndDialog
    // made during the initialisation, and it ends the moment the window
    // hides, which is every trip to the tray. Nor may the application end
    // its loops when the last visible window goes (the tray has no window).
    if (!m_ended) {
        qApp->setQuitOnLastWindowClosed(false);
        m_inModalLoop = true;
        show();
        TrimHeapOnceDrawn(this);
        WaitForFirstPaint();
        QEventLoop loop;
        m_modalLoop = &loop;
        loop.exec(QEventLoop::DialogExec);
        m_modalLoop = nullptr;
        m_inModalLoop = false;
    }
    DestroyMainWindow();
    return m_result;
}

// The window is drawn before the program's messages and timers of its first
// moments run, as Windows paints a window before it hands it a timer: where a
// window system shows it, its expose (which paints it) is waited for, briefly,
// as the splash's is. Keys and clicks meanwhile wait in their queue.
void CVorlando2xDlg::WaitForFirstPaint()
{
    platform::HeldMessages held;
    WaitForExpose(this, kFirstExposeWaitMs);
}

void CVorlando2xDlg::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    if (m_modalLoop)
        m_modalLoop->exit(result);
}

bool CVorlando2xDlg::OnInitDialog()
{
    m_inInit = true;
    const bool initialised = InitDialog();
    m_inInit = false;
    return initialised;
}

bool CVorlando2xDlg::InitDialog()
{
    KelpoStrings& strings = m_settings.GetStrings();
    // The communication library traces where the program does.
    BrindlCommSetTrace(KelpoConfig::GetTrace() ? 1 : 0, KelpoConfig::GetTraceFile().c_str());
    LoadIcons();
    QIcon icon;
    for (const QIcon* each : {&m_windowIcon32, &m_windowIcon16})
        for (const QSize& size : each->availableSizes())
            icon.addPixmap(each->pixmap(size));
    if (!icon.isNull())
        setWindowIcon(icon);

    const std::string title = m_settings.GetConfig().GetAppTitle();
    setWindowTitle(QString::fromStdString(title));
    // Publishes the window: a second start finds it by this text.
    SetWindowText(title);
    SetClassName("vorlando");
    SetTimer(kTimerCreate, 2000);

    InitBannerFolders();
    LoadProtectionValues();

    const std::string base = GetAppDataFolder("AppData");
    m_bannerDownloadFolder = base + BannerDownloadSubFolder();
    m_defaultBannerFolder = base + BannerPreinitDefaultSubFolder();
    CreateDirectoryPath(m_bannerDownloadFolder);
    CreateDirectoryPath(m_defaultBannerFolder);
    for (int n = 0; n < 10; ++n) {
        m_bannerSetFolders[n] = base + BannerPreinitActualSubFolder() + "_" + std::to_string(n);
        CreateDirectoryPath(m_bannerSetFolders[n]);
    }
    CopyDataFiles();

    // No system menu here: the about box sits in the window's context menu.
    if (const std::string about = strings.GetString(101); !about.empty()) {
        auto* action = new QAction(QString::fromStdString(about), this);
        QObject::connect(action, &QAction::triggered, this,
                         [this] { SendMessage(platform::WM_SYSCOMMAND, kAboutCommand, 0); });
        addAction(action);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    m_messageHandler.SetMainWindow(this, [this](std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam) {
        return SendMessage(msg, wParam, lParam);
    });
    m_trayBalloon.SetClickTarget(GetSafeHwnd());
    m_systemEvents = std::make_unique<SystemEventSource>(GetSafeHwnd());

    if (!CreateDialController())
        return false;
    SettleCrashedConnection();

    LoadWatchedEntries();
    m_initialised = 1;
    PrepareBannerThread();
    if (!m_startedByDialingLibrary) {
        CSplashWnd::EnableSplash(true);
        CSplashWnd::ShowSplash(this);
    }
    EnsureControls();
    if (!m_controlsInitialised)
        InitControls();
    ShowRecommendationPanel(!m_settings.GetUrlRecommendation().empty(), false);
    UpdateChannelBundlingBox();
    CSplashWnd::EnableSplash(true);
    // The list is filled while the splash's minimum runs, behind the splash:
    // the window is not shown before both are done either way.
    auto fillList = [this] { SendMessage(WM_REFRESHLISTCTRL, 0, 0); };
    if (!m_startedByDialingLibrary)
        CSplashWnd::CloseAfterMinimum(fillList);
    else
        fillList();
    // The options sheet is made when first opened, as a property sheet makes
    // its windows: its four pages of controls would be a good part of the
    // start's work, for a window most starts never open.
    m_sheetDue = true;
    SetTimer(kTimerListRefresh, 60000);
    m_onlineDisplay.UpdateTarifValidity();

    // With outdated tariffs the window stays in sight and dials nothing by
    // itself: the user is to see the notice and may fetch new tariffs first.
    const bool tarifsCurrent = m_onlineDisplay.State().tarifsCurrent;
    const std::string automatic = m_settings.GetAutomatic();
    if (tarifsCurrent && !IsConnected() &&
        (automatic == "2" || (automatic == "1" && !m_commandLine.minimized) || m_commandLine.btx))
        SetTimer(kTimerAutoConnect, 100);
    m_onlineDisplay.ShowProviderTestState();
    if (tarifsCurrent && m_commandLine.minimized)
        SetTimer(kTimerHideToTray, 100);
    SendMessage(WM_REFRESHLISTCTRL, 0, 0);
    SetTimer(kTimerSurvey, 5000);
    CheckFreeTarifUpdateDue();
    if (!m_commandLine.minimized)
        SetTimer(kTimerFreeUpdateOffer, 100);
    StartBannerThread();
    GuardLineAtProcessEnd();
    // The keys go to the provider list first, the first control of the
    // window that takes them: the arrow keys pick a provider, Return dials.
    if (!focusWidget())
        GetProviderList()->setFocus(Qt::OtherFocusReason);
    // What second starts asked for while the start ran.
    RunHeldRemoteCommands();
    return true;
}

// The initialisation's part that only concerns the controls.
void CVorlando2xDlg::InitControls()
{
    m_controlsInitialised = true;
    KelpoStrings& strings = m_settings.GetStrings();
    // The title the localisation may name gives way to the published one.
    const QString title = windowTitle();
    strings.LocalizeDialog(this, "VorlandoDlg");
    setWindowTitle(title);
    m_recommendLink->SetCallback([this](CHyperLink*, void*, const std::string&) { OpenRecommendationPanel(); },
                                 this);
    m_bundlingLink->SetCallback([this](CHyperLink*, void*, const std::string&) { OnBundlingInfoLink(); }, this);
    SkinMagicTools::AlignControlToSkin(this, IDC_LOGO, "Logo", 1, 4);
    SkinMagicTools::AlignControlToSkin(this, IDC_BRISKO, "Brisko", 0, 0);
    skinkit::DrawObject(Control(IDC_LOGO), "Logo", "Vorlando");
    skinkit::DrawObject(Control(IDC_BRISKO), "Brisko", "Vorlando");
    SetControlText(IDC_VERSION, "Version " + strings.GetString(116));
    ShowControl(IDC_TEST, false);
    SetControlText(IDC_STATUS, "");
    CreateTooltips();
    providerlist::SetupProviderList(*m_providerList);
    QObject::connect(m_providerList, &CSortListCtrl::itemSelected, this,
                     [this](int) { providerlist::OnSelectProvider(m_listContext); });
}

void CVorlando2xDlg::CreateTooltips()
{
    KelpoStrings& strings = m_settings.GetStrings();
    for (QWidget* child : findChildren<QWidget*>()) {
        const QVariant id = child->property(kControlIdProperty);
        if (!id.isValid() || id.toInt() == -1)
            continue;
        const std::string tip = strings.GetString(id.toInt());
        if (!tip.empty())
            child->setToolTip(QString::fromStdString(tip));
    }
    SetProviderTestTip();
}

// Shutdown ----------------------------------------------------------------

void CVorlando2xDlg::DestroyMainWindow()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    m_closing = 1;
    // The ranking borrows the dial controller.
    m_providerTestWindow.reset();
    CSplashWnd::EnableSplash(false);
    delete CSplashWnd::Current();
    DestroyDialController();
    m_tray.reset();
    OnDestroy();
    // The last mutex operation of the window that ran: owned by this thread
    // when the process ends, the dialing library finds it abandoned (a
    // cancel). A second start that only handed its command over must leave
    // it alone, or every AutoDial after it would be cancelled.
    if (m_ran)
        TakeConnectedMutex();
    hide();
    platform::MessageTarget::DestroyWindow();
}

void CVorlando2xDlg::OnDestroy()
{
    m_systemEvents.reset();
    m_messageHandler.SetMainWindow(nullptr, {});
    // The threads go before the queues they work on.
    StopTrafficThreads();
    StopBannerThread();
    m_preparedJobs.clear();
    {
        std::lock_guard lock(m_jobLock);
        m_jobQueue.clear();
    }
    {
        std::lock_guard lock(m_resultLock);
        m_returnedJobs.clear();
    }
    KillTimer(mainwnd::TIMER_BANNER);
    KillTimer(mainwnd::TIMER_END_SWEEP);
    for (platform::UINT_PTR id : kTimersKilledAtDestroy)
        KillTimer(id);
    CloseWarnings();
    m_protection.reset();
    ReleaseConnectedMutex();
}

// Data files, folders, icons ---------------------------------------------

std::string CVorlando2xDlg::GetAppDataFolder(const std::string& valueName)
{
    std::string folder = platform::GetShellFolder(valueName);
    if (folder.size() > 1000)
        folder.resize(1000);
    if (folder.empty())
        folder = CSettings().GetProgramFolder();
    return folder;
}

void CVorlando2xDlg::CopyDataFile(const std::string& fileName)
{
    const std::filesystem::path source = std::filesystem::path(m_settings.GetProgramFolder()) / fileName;
    const std::filesystem::path target = m_settings.GetDataFolderFilePath(fileName);
    std::error_code ec;
    if (!std::filesystem::exists(source, ec) || std::filesystem::exists(target, ec))
        return;
    // Through a temporary name: a copy cut short never looks like the user's file.
    std::filesystem::path partial = target;
    partial += ".copy";
    if (std::filesystem::copy_file(source, partial, std::filesystem::copy_options::overwrite_existing, ec))
        std::filesystem::rename(partial, target, ec);
    if (ec)
        std::filesystem::remove(partial, ec);
}

void CVorlando2xDlg::CopyDataFiles()
{
    CreateDirectoryPath(m_settings.GetDataFolder());
    for (const char* file : kDataFiles)
        CopyDataFile(file);
}

std::vector<std::string> CVorlando2xDlg::IconFilePaths(const std::string& programFolder)
{
    const std::filesystem::path folder = programFolder;
    const bool xp = IsWinXPOrLater();
    return {(folder / "icon.ico").string(), (folder / "icon.ico").string(),
            (folder / (xp ? "icon_256.ico" : "icon_16.ico")).string(),
            (folder / (xp ? "icon_con_256.ico" : "icon_con_16.ico")).string()};
}

void CVorlando2xDlg::LoadIcons(bool tray)
{
    const std::vector<std::string> paths = IconFilePaths(m_settings.GetProgramFolder());
    // The pictures the start's own thread decoded, by file.
    std::map<std::string, std::vector<QImage>> decoded;
    auto load = [&decoded](QIcon& icon, const std::string& path, QSize size, const char* trace) {
        if (icon.isNull()) {
            const QString file = QString::fromStdString(path);
            if (QFile::exists(file)) {
                auto found = decoded.find(path);
                if (found == decoded.end()) {
                    std::vector<QImage> images;
                    if (StartAhead* ahead = StartAhead::Current(); ahead && ahead->TakeIconImages(path, images))
                        found = decoded.emplace(path, std::move(images)).first;
                }
                if (found != decoded.end())
                    StartAhead::AddIcoPictures(icon, found->second, size, file);
                else
                    icon.addFile(file, size);
            }
        }
        TraceMessage(trace, IconTraceValue(icon));
    };
    // The window's icons keep only their own size of the file (it holds six,
    // up to 128 pixels, some 100 KB decoded); the tray's keep every size,
    // since the notification area decides which it shows.
    if (!tray) {
        load(m_windowIcon16, paths[0], QSize(16, 16), "Vorlando Icon 16: %x");
        load(m_windowIcon32, paths[1], QSize(32, 32), "Vorlando Icon 32: %x");
        return;
    }
    if (!m_trayIcon.isNull() && !m_connectedTrayIcon.isNull())
        return;
    load(m_trayIcon, paths[2], QSize(), "Vorlando Tray Icon: %x");
    load(m_connectedTrayIcon, paths[3], QSize(), "Vorlando Connected Tray Icon: %x");
}

// The tray's icons are read when the tray first needs them: most starts never
// go to the tray, and their files are two of the three a start would decode.
traywindow::TrayIcons CVorlando2xDlg::TrayIcons()
{
    LoadIcons(true);
    return {m_trayIcon, m_connectedTrayIcon, m_windowIcon16};
}

void CVorlando2xDlg::InitBannerFolders()
{
    const std::string appDataPath = "/" + m_settings.GetConfig().GetAppDataPath();
    BannerFolderText(0) = appDataPath + "/Banner";
    BannerFolderText(1) = appDataPath + "/Banner/download";
    BannerFolderText(2) = appDataPath + "/Banner/preinitactual";
    BannerFolderText(3) = appDataPath + "/Banner/preinitdefault";
}

const std::string& CVorlando2xDlg::BannerFolder() { return BannerFolderText(0); }
const std::string& CVorlando2xDlg::BannerDownloadSubFolder() { return BannerFolderText(1); }
const std::string& CVorlando2xDlg::BannerPreinitActualSubFolder() { return BannerFolderText(2); }
const std::string& CVorlando2xDlg::BannerPreinitDefaultSubFolder() { return BannerFolderText(3); }

// Controls ----------------------------------------------------------------

void CVorlando2xDlg::SetControlText(int controlId, const std::string& text)
{
    QWidget* control = Control(controlId);
    const QString value = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(value);
    else if (control && control->metaObject()->indexOfProperty("title") >= 0)
        control->setProperty("title", value);
}

void CVorlando2xDlg::ShowControl(int controlId, bool show)
{
    if (QWidget* control = Control(controlId))
        control->setVisible(show);
}

void CVorlando2xDlg::EnableControl(int controlId, bool enable)
{
    if (QWidget* control = Control(controlId))
        control->setEnabled(enable);
}

void CVorlando2xDlg::ShowOnlineDisplay(bool show) { m_onlineDisplay.ShowOnlineDisplay(show ? 5 : 0); }

int CVorlando2xDlg::ShowBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    return platform::MessageBox(this, text, caption, flags);
}

void CVorlando2xDlg::CreateTrayIcon() { traywindow::CreateTrayIcon(m_tray, this, IsConnected(), TrayIcons()); }

void CVorlando2xDlg::RestoreFromTray()
{
    // A start into the tray left the free tariff-update offer for the moment
    // the user first looks at the window. Not over a dialog of the window
    // that is still open: it stays due for a later restore.
    traywindow::RestoreFromTray(m_tray.get(), this, [this] {
        if (QWidget* modal = QApplication::activeModalWidget(); !modal || modal == this)
            OfferFreeTarifUpdateIfDue();
    });
}

void CVorlando2xDlg::ShowTrayBalloon(const std::string& title, const std::string& body, const std::string& linkText)
{
    traywindow::ShowTrayBalloon(m_tray.get(), m_trayBalloon, this, m_windowIcon16, title, body, linkText);
}
