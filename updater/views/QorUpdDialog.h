#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "platform/MessageTarget.h"
#include "updater/QorInstaller.h"
#include "updater/QorUninstaller.h"
#include "updater/UpdateFile.h"

class CQorUpdApp;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Runs a view modal to the windows it belongs to only (its parent, if it
// has one): the resident updater's tray icon and menu stay usable while an
// offer or an installation is open, so that "Beenden" can cancel it.
void BlockOnlyOwnWindows(QDialog& view);

// The standard view: offers the update, runs the install worker (or, in
// uninstall mode, the uninstall worker) with a progress bar and status line,
// closes the programs that use the components and reports the outcome.
class CQorUpdDialog : public QDialog, public platform::MessageTarget {
public:
    enum : int {
        kMainText = 512,
        kStatus = 508,
        kProgress = 507,
        kUpdate = 500,
        kCancel = 2,
        kDetails = 509,
        kHintLink = 523,
        kHintText = 525,
    };

    CQorUpdDialog(CQorUpdApp& app, bool autoUpdate);
    ~CQorUpdDialog() override;

    void SetMode(bool install) { m_install = install; }
    void SetAuto(bool autoUpdate) { m_auto = autoUpdate; }
    void SetCatalogue(std::vector<CUpdateFile>* catalogue) { m_catalogue = catalogue; }
    void SetUpdateList(std::vector<CUpdateFile>* updates) { m_updates = updates; }
    int DoModal();
    // The worker's result: the view's success flag.
    bool GetSuccess() const { return m_result == 1; }

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    // What the user sees, for tests.
    std::string MainText() const;
    std::string StatusText() const { return m_statusText; }
    bool DetailsVisible() const;
    // Whether the window stays above the programs it started again.
    bool KeptAbove() const;
    bool HintLinkVisible() const;
    bool HintTextVisible() const;
    std::string HintText() const;

    void reject() override { OnCancel(); }

private:
    void OnInitDialog();
    void OnUpdate();
    void OnCancel();
    void OnEndOfThread(int result, int batch);
    void KeepAboveStartedPrograms();
    bool ClosePrograms(bool withReadyCode);
    bool ShouldShowHint() const;
    void RefreshStatus();
    bool eventFilter(QObject* watched, QEvent* event) override;

    CQorUpdApp& m_app;
    std::unique_ptr<CQorInstaller> m_installer;
    std::unique_ptr<CQorUninstaller> m_uninstaller;
    std::string m_statusText;
    int m_result = 0;
    bool m_install = true;
    bool m_auto = false;
    bool m_finished = false;
    std::vector<CUpdateFile>* m_updates = nullptr;
    std::vector<CUpdateFile>* m_catalogue = nullptr;

    QLabel* m_mainText;
    QLabel* m_status;
    QProgressBar* m_progress;
    QPushButton* m_update;
    QPushButton* m_cancel;
    QPushButton* m_details;
    QLabel* m_picture;
    QLabel* m_hintLink;
    QPlainTextEdit* m_hintText;
};
