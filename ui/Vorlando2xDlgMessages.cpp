// The main window's private messages, the system messages it handles itself
// and the timers of its own.
#include <QApplication>
#include <QCloseEvent>
#include <QWindowStateChangeEvent>

#include "connection/ActiveProvider.h"
#include "foundation/Trace.h"
#include "platform/MessageBox.h"
#include "platform/WindowFinder.h"
#include "ui/AboutDlg.h"
#include "ui/DialogHelp.h"
#include "ui/DlgAusgabeProviderTest.h"
#include "ui/MainWindowTimers.h"
#include "ui/NotificationArea.h"
#include "ui/Vorlando2xDlg.h"

namespace {

constexpr platform::UINT_PTR kTimerHideToTray = 29;

constexpr platform::WPARAM SC_MINIMIZE = 0xF020;

// The tray menu's commands.
constexpr int kTrayRestore = 40002;
constexpr int kTrayQuit = 40004;
constexpr int kTrayHangUp = 40006;

// WM_APP_NOTIFY sub-codes.
constexpr platform::WPARAM kNotifyOffer = 1241;
constexpr platform::WPARAM kNotifyRestore = 1242;
constexpr platform::WPARAM kNotifySurvey = 1243;

// Suspend requests and resume notices after which the ranking is stale.
bool IsSuspendOrResume(platform::WPARAM event) { return event == 4 || event == 5 || event == 7 || event == 8; }

}  // namespace

platform::LRESULT CVorlando2xDlg::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    const bool remote = wParam == kRemoteWParam && lParam == kRemoteLParam;
    switch (msg) {
    // Through the message map: these answer 0.
    case WM_REFRESHLISTCTRL:
        RefreshProviderList(wParam, lParam);
        return 0;
    case WM_PROVIDERTEST_CLOSED:
        // Only a window that was closed goes: the message may come late,
        // after a new ranking took the old one's place.
        if (m_providerTestWindow && m_providerTestWindow->IsClosed())
            m_providerTestWindow.reset();
        return 0;
    case WM_REMOTE_RECONNECT:
    case WM_REMOTE_DIALENTRY:
    case WM_REMOTE_HANGUP:
    case WM_REMOTE_QUIT:
        if (remote)
            OnRemoteCommand(msg);
        return 0;
    case WM_DIALPROGRESS:
        OnDialProgress(0, wParam, lParam);
        return 0;
    case WM_DIALPROGRESS2:
        OnDialProgress(1, wParam, lParam);
        return 0;

    // Through the window procedure: these answer 1.
    case WM_TIMESERVER_RESULT:
        OnTimeServerResult(wParam, lParam);
        return 1;
    case WM_CONNECTION_TIME_SHIFTED:
        if (lParam)
            m_onlineDisplay.OnConnectionTimeShifted(*reinterpret_cast<const COleDateTime*>(lParam));
        return 1;
    case WM_TARIFF_PRICE_CHANGED:
        m_onlineDisplay.OnTariffPriceChanged(wParam);
        return 1;
    case WM_QUIT_WITHOUT_QUESTION:
        OnCancelWithoutDisconnect();
        return 1;
    case WM_APP_NOTIFY:
        if (wParam == kNotifyOffer)
            ShowBalloonHelp();
        else if (wParam == kNotifyRestore)
            RestoreFromTray();
        else if (wParam == kNotifySurvey) {
            m_onlineDisplay.OnSurveyBalloonClicked();
        } else if (wParam == CBannerDownloadThread::kSetInstalled || wParam == CBannerDownloadThread::kSetFailed ||
                   wParam == CBannerDownloadThread::kSetSkipped)
            OnBannerJobDone(wParam);
        return 1;
    case WM_CERTIFICATE_CHECK:
        if (m_pActiveProvider)
            m_pActiveProvider->AnswerCertificateCheck(lParam);
        return 1;
    case WM_INIT_BANNER_DOWNLOAD:
        if (wParam == mainwnd::kInitBannerDownload && m_settings.GetActivePreinitIndex() > -1) {
            InitDownloadSets();
            SetTimer(mainwnd::TIMER_BANNER, mainwnd::kBannerFirstMs);
        }
        return 1;
    case WM_SHOW_BANNER:
        ShowPostConnectPage(static_cast<int>(wParam));
        return 1;
    case platform::WM_CLOSE:
        OnCancelWithoutDisconnect();
        return 1;
    case platform::WM_QUERYENDSESSION:
        StoreWatchedLists();
        SendMessage(WM_QUIT_WITHOUT_QUESTION, 0, 0);
        return 1;
    case platform::WM_TIMECHANGE:
        return m_onlineDisplay.OnTimeChange();
    case platform::WM_POWERBROADCAST:
        OnPowerBroadcast(wParam, "WM_POWERBROADCAST_1: %x");
        return 1;

    // Handled by the window; the class library would answer 0.
    case platform::WM_TIMER:
        if (wParam == mainwnd::TIMER_END_SWEEP)
            CloseChildDialogs();
        else
            OnTimer(wParam);
        return 0;
    case platform::WM_SYSCOMMAND:
        if (wParam == static_cast<platform::WPARAM>(kAboutCommand))
            OnAbout();
        else if ((wParam & 0xFFF0) == SC_MINIMIZE)
            SetTimer(kTimerHideToTray, 100);
        return 0;
    case platform::WM_COMMAND:
        switch (platform::LOWORD(wParam)) {
        case IDC_CONNECT:
            OnVerbinden();
            break;
        case IDC_HANGUP:
        case kTrayHangUp:
            OnTrennen();
            break;
        case IDC_QUIT:
        case kTrayQuit:
            OnCancel();
            break;
        case kTrayRestore:
            RestoreFromTray();
            break;
        default:
            break;
        }
        return 0;
    case platform::WM_HELP:
        ShowHelpContext(m_settings.GetProgramFolder(), kHelpContext);
        return 1;
    default:
        return 0;
    }
}

void CVorlando2xDlg::OnShowRequest(int showCommand)
{
    // Before the window is set up the setup wizard of a first start runs,
    // its owner not shown yet: the bare window shown then covered the
    // wizard. The wizard is what comes forward.
    if (!m_initialised) {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
            if (modal->isMinimized())
                modal->showNormal();
            modal->raise();
            modal->activateWindow();
        }
        return;
    }
    if (showCommand == platform::SW_RESTORE || showCommand == platform::SW_SHOWNORMAL ||
        showCommand == platform::SW_SHOW) {
        // A second start while the window is in the tray: back as from the
        // tray icon, at its place, with its dialogs, and the icon gone.
        if (m_tray && !isVisible())
            RestoreFromTray();
        else if (isMinimized() || !isVisible())
            showNormal();
    } else if (showCommand == platform::SW_FOREGROUND) {
        // Best effort: window managers may refuse to raise a window of a
        // program the user is not working with.
        raise();
        activateWindow();
    }
}

// The title bar's close box comes here as WM_CLOSE, Escape as IDCANCEL.
void CVorlando2xDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (!m_ended)
        SendMessage(platform::WM_CLOSE);
}

// Escape is "&Beenden", which is disabled while a dial runs: then it stands
// for the "&Abbrechen" that the hang-up button shows, and cancels the dial
// instead of ending the program without a word.
void CVorlando2xDlg::reject()
{
    if (m_dialing)
        OnTrennen();
    else
        OnCancel();
}

void CVorlando2xDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || m_ended)
        return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Without a notification area the trip to the tray ends minimised,
    // which must not start another one.
    if (!(change->oldState() & Qt::WindowMinimized) && tray::GetTrayHost().IsAvailable())
        SendMessage(platform::WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void CVorlando2xDlg::OnPowerBroadcast(platform::WPARAM event, const char* trace)
{
    TraceMessage(trace, static_cast<unsigned>(event));
    if (IsSuspendOrResume(event))
        RefreshProviderList(0, 0);
}

void CVorlando2xDlg::OnAbout()
{
    CAboutDlg about(&m_settings, this);
    about.exec();
}

void CVorlando2xDlg::OnTimer(platform::UINT_PTR id) { m_onlineDisplay.OnTimer(id); }
