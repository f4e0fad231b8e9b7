#pragma once

#include <memory>

#include "updater/QorUpdApp.h"

class CMainDlg;
class CSilentModeFrame;

// The updater's windows: the standard and uninstall view, the expert view,
// the silent frame and the resident dialog.
class CQtUpdaterViews : public CUpdaterViews {
public:
    CQtUpdaterViews();
    ~CQtUpdaterViews() override;
    bool RunStandardView(CQorUpdApp& app, bool install, bool autoUpdate, std::vector<CUpdateFile>& installed,
                         std::vector<CUpdateFile>& updates) override;
    void RunExpertView(CQorUpdApp& app, std::vector<CUpdateFile>& catalogue) override;
    bool StartSilentFrame(CQorUpdApp& app, std::vector<CUpdateFile>& updates) override;
    bool CreateResidentDialog(CQorUpdApp& app) override;

private:
    std::unique_ptr<CSilentModeFrame> m_silent;
    std::unique_ptr<CMainDlg> m_resident;
};
