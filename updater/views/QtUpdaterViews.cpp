#include "updater/views/QtUpdaterViews.h"

#include <QGuiApplication>

#include "updater/ClosePrograms.h"
#include "updater/views/MainDlg.h"
#include "updater/views/QorExpertDlg.h"
#include "updater/views/QorUpdDialog.h"
#include "updater/views/SilentModeFrame.h"

CQtUpdaterViews::CQtUpdaterViews() = default;
CQtUpdaterViews::~CQtUpdaterViews() = default;

bool CQtUpdaterViews::RunStandardView(CQorUpdApp& app, bool install, bool autoUpdate, std::vector<CUpdateFile>& installed,
                                      std::vector<CUpdateFile>& updates)
{
    CQorUpdDialog view(app, autoUpdate);
    view.SetAuto(autoUpdate);
    view.SetMode(install);
    // The catalogue is the application's: run flags set while closing
    // programs are the ones the restart reads.
    view.SetCatalogue(install ? &app.GetCatalogue() : &installed);
    view.SetUpdateList(&updates);
    app.SetActiveView(view.GetSafeHwnd());
    view.DoModal();
    app.SetActiveView(platform::HWND{});
    return view.GetSuccess();
}

void CQtUpdaterViews::RunExpertView(CQorUpdApp& app, std::vector<CUpdateFile>& catalogue)
{
    FindRunningComponents(nullptr, catalogue);
    CQorExpertDlg view(app);
    view.SetCatalogue(&catalogue);
    app.SetActiveView(view.GetSafeHwnd());
    view.DoModal();
    app.SetActiveView(platform::HWND{});
}

bool CQtUpdaterViews::StartSilentFrame(CQorUpdApp& app, std::vector<CUpdateFile>& updates)
{
    m_silent = std::make_unique<CSilentModeFrame>(app);
    m_silent->SetCatalogue(&app.GetCatalogue());
    m_silent->SetUpdateList(updates);
    if (!app.GetCommandLine().m_logFile.empty())
        m_silent->SetLogPath(app.GetCommandLine().m_logFile);
    return m_silent->StartInstall();
}

bool CQtUpdaterViews::CreateResidentDialog(CQorUpdApp& app)
{
    // The resident updater lives in the tray with no window shown: closing
    // an offer or the settings must not end it, only "Beenden" does.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        gui->setQuitOnLastWindowClosed(false);
    m_resident = std::make_unique<CMainDlg>(app);
    m_resident->OnInitDialog();
    return true;
}
