#pragma once

#include <memory>

#include <QDialog>

#include "platform/MessageTarget.h"

class CQorUpdApp;
class QMenu;
class QSystemTrayIcon;

// The resident updater: never shown, an icon in the notification area with
// "Optionen" and "Beenden", and the update check on its timer: 10 ms after
// the start, then 30 minutes after a run the user declined or that failed,
// 5 hours after any other.
class CMainDlg : public QDialog, public platform::MessageTarget {
public:
    static constexpr platform::UINT_PTR kCheckTimer = 1;
    static constexpr platform::UINT kFirstCheckMs = 10;
    static constexpr platform::UINT kRetryMs = 1800000;
    static constexpr platform::UINT kNextCheckMs = 18000000;
    static constexpr platform::UINT WM_TRAY_NOTIFY = platform::WM_USER + 144;
    enum : int { kOptions = 40003, kQuit = 40004, kTest = 3 };

    explicit CMainDlg(CQorUpdApp& app);
    ~CMainDlg() override;

    void OnInitDialog();
    void OnTimer(platform::UINT_PTR id);
    void OnTest();
    void OnOptions();
    void OnQuit();

    // For tests: the period the check timer was set to last.
    platform::UINT LastPeriod() const { return m_lastPeriod; }
    static bool IsBeingDestroyed();

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

private:
    void CreateTrayIcon();

    CQorUpdApp& m_app;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<QMenu> m_menu;
    platform::UINT m_lastPeriod = 0;
};
