#include "updater/views/SilentModeFrame.h"

#include <QCoreApplication>
#include <QTimer>

#include "platform/Env.h"
#include "updater/ClosePrograms.h"
#include "updater/QorUpdApp.h"
#include "updater/UpdaterLog.h"
#include "updater/WorkerMessages.h"

CSilentModeFrame::CSilentModeFrame(CQorUpdApp& app) : platform::MessageTarget(Kind::TopLevel), m_app(app)
{
    // The configured product keys: a product of another name keeps its
    // records and uninstaller entry where its other runs put them.
    const updater::KelpoConfig& config = app.GetConfig();
    m_installer = std::make_unique<CQorInstaller>(platform::ProgramFolder().string(), config.GetRegHKLM(),
                                                  config.GetRegHKCU(), config.GetAppTitle() + " AutoUpdate");
}

CSilentModeFrame::~CSilentModeFrame() { m_installer->KillInstallThread(); }

bool CSilentModeFrame::StartInstall()
{
    if (!m_catalogue)
        return false;
    InstallRunSettings settings;
    settings.tempFolder = m_app.GetTempFolder();
    settings.baseUrl = m_app.GetBaseUrl();
    settings.versionAttribute = m_app.GetVersionAttribute();
    settings.language = m_app.GetLanguage();
    m_installer->SetViewWindow(GetSafeHwnd());
    m_installer->SetUpdateList(m_updates);
    m_installer->SetRunSettings(settings);
    m_installer->SetRegisterUninstaller(false);
    return m_installer->StartInstallThread();
}

platform::LRESULT CSilentModeFrame::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    switch (msg) {
    case UWM_SETPROGRESS:
    case UWM_STEPPROGRESS:
    case UWM_SETSTATUSTEXT:
    case UWM_SHOWDETAILS:
        return 0;
    case UWM_CLOSEAPPS: {
        CloseProgramsRequest request;
        request.catalogue = m_catalogue;
        request.updates = &m_updates;
        request.language = m_app.GetLanguage();
        request.appTitle = m_app.GetConfig().GetAppTitle();
        request.setReadyCode = true;
        request.askUser = false;
        ClosePrograms(request);
        return 1;
    }
    case UWM_ENDOFTHREAD: {
        const int result = static_cast<int>(wParam);
        LogLine(LOG_INFO, "UWM_ENDOFTHREAD received. Thread returned %d.", result);
        if (result == 1) {
            if (m_catalogue)
                RunModules(*m_catalogue);
            if (lParam)
                m_app.ExecuteQueuedBatches();
            if (!m_logPath.empty())
                m_app.WriteLogFile();
        } else if (m_catalogue) {
            RestartClosedModules(*m_catalogue);
        }
        m_installer->KillInstallThread();
        DestroyWindow();
        // The exit code is the worker's result.
        QTimer::singleShot(0, QCoreApplication::instance(), [result] { QCoreApplication::exit(result); });
        return 0;
    }
    default:
        return 0;
    }
}
