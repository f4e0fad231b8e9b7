#include "updater/views/MainDlg.h"

#include <atomic>

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/Env.h"
#include "updater/LangStrings.h"
#include "updater/QorUpdApp.h"
#include "updater/UpdaterLog.h"
#include "updater/views/UpdaterSettingsDlg.h"

namespace {

std::atomic<bool> g_beingDestroyed{false};

}  // namespace

CMainDlg::CMainDlg(CQorUpdApp& app) : QDialog(nullptr), platform::MessageTarget(Kind::Child), m_app(app)
{
    setWindowTitle("Dialog");
}

CMainDlg::~CMainDlg()
{
    g_beingDestroyed = true;
    if (m_tray)
        m_tray->hide();
    m_tray.reset();
}

bool CMainDlg::IsBeingDestroyed() { return g_beingDestroyed; }

void CMainDlg::OnInitDialog()
{
    CreateTrayIcon();
    m_lastPeriod = kFirstCheckMs;
    SetTimer(kCheckTimer, kFirstCheckMs);
}

void CMainDlg::CreateTrayIcon()
{
    m_tray.reset();
    m_menu = std::make_unique<QMenu>();
    QAction* options = m_menu->addAction("Optionen");
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction("Beenden");
    m_menu->setDefaultAction(quit);
    QObject::connect(options, &QAction::triggered, this, [this] { PostMessage(platform::WM_COMMAND, kOptions, 0); });
    QObject::connect(quit, &QAction::triggered, this, [this] { PostMessage(platform::WM_COMMAND, kQuit, 0); });

    const QIcon icon(QString::fromStdString((platform::ProgramFolder() / "icon.ico").string()));
    m_tray = std::make_unique<QSystemTrayIcon>(icon);
    m_tray->setToolTip(QString::fromStdString(LoadString(2021)));
    m_tray->setContextMenu(m_menu.get());
    m_tray->show();
    hide();
}

void CMainDlg::OnTimer(platform::UINT_PTR id)
{
    if (id != kCheckTimer)
        return;
    KillTimer(kCheckTimer);
    int result = 0;
    m_app.RunUpdate(result);
    if (g_beingDestroyed)
        return;
    m_lastPeriod = result == -1 ? kRetryMs : kNextCheckMs;
    LogLine(LOG_INFO, "Next check in %u ms.", m_lastPeriod);
    SetTimer(kCheckTimer, m_lastPeriod);
    // A resident updater runs for days: its log file is kept up to date.
    m_app.WriteLogFile();
}

void CMainDlg::OnTest()
{
    int result = 0;
    m_app.RunUpdate(result);
}

void CMainDlg::OnOptions()
{
    updater::CSettings settings(m_app);
    settings.exec();
}

void CMainDlg::OnQuit()
{
    m_app.CloseActiveView();
    g_beingDestroyed = true;
    KillTimer(kCheckTimer);
    if (m_tray)
        m_tray->hide();
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

platform::LRESULT CMainDlg::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM)
{
    switch (msg) {
    case platform::WM_TIMER:
        OnTimer(wParam);
        return 0;
    case platform::WM_COMMAND:
        if (wParam == kOptions)
            OnOptions();
        else if (wParam == kQuit)
            OnQuit();
        else if (wParam == kTest)
            OnTest();
        return 0;
    default:
        return 0;
    }
}
