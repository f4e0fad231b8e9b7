#pragma once

#include <memory>
#include <string>

#include <QIcon>
#include <QPointer>

#include "platform/MessageTarget.h"
#include "ui/NotificationArea.h"
#include "ui/TrayBalloonHelp.h"

class QMenu;
class QWidget;

// The program's icon in the notification area: a window of its own that
// gets the icon's click messages, the tray menu, and the tray balloon.
// A left click asks the target window to restore itself; a right click pops
// up the tray menu, whose commands go to the target as WM_COMMAND.
class CSystemTray : public platform::MessageTarget {
public:
    // Menu resources; the icon id equals the menu id.
    static constexpr platform::UINT kMenuDisconnected = 172;  // "Verbindung trennen" greyed
    static constexpr platform::UINT kMenuConnected = 173;
    static constexpr platform::UINT kCommandRestore = 40002;
    static constexpr platform::UINT kCommandQuit = 40004;
    static constexpr platform::UINT kCommandDisconnect = 40006;
    // The restore request: the main window's WM_APP_NOTIFY with 1242.
    static constexpr platform::UINT kAppNotifyMessage = 0x4C9;
    static constexpr platform::WPARAM kRestoreRequest = 1242;

    CSystemTray();
    ~CSystemTray() override;

    // target: the window that gets the restore request and the menu's
    // commands; a QWidget that is a MessageTarget as well. parent, when
    // given, gets the icon's click messages instead of the tray window.
    // False when the system has no notification area (or predates it).
    bool Create(QWidget* target, platform::MessageTarget* parent, platform::UINT callbackMessage,
                const std::string& tip, const QIcon& icon, platform::UINT id);

    void RemoveIcon();
    // Takes the icon away so that ShowIcon can bring it back.
    void HideIcon();
    void ShowIcon();
    bool SetIcon(const QIcon& icon);
    // Cut to 127 characters.
    bool SetTooltipText(const std::string& tip);
    bool SetMenuDefaultItem(platform::UINT item, bool byPosition);
    void DisableDisconnect();
    void EnableDisconnect(bool enable);
    bool ShowBalloon(const std::string& title, const std::string& body, const std::string& linkText);

    platform::LRESULT OnTrayNotification(platform::WPARAM wParam, platform::LPARAM lParam);
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    bool IsEnabled() const { return m_enabled; }
    bool IsHidden() const { return m_hidden; }
    QIcon GetIcon() const { return m_nid.hIcon; }
    std::string GetTooltipText() const { return m_nid.szTip; }
    platform::UINT GetIconId() const { return m_nid.uID; }
    // The tray menu's pop-up; null for an id without menu.
    QMenu* GetSubMenu() const { return m_menu.get(); }
    CTrayBalloonHelp& GetTrayBalloon() { return m_balloon; }

private:
    void ApplyDefaultItem();
    void SendCommand(platform::UINT command);
    void OnAreaChanged(bool available);

    QPointer<QWidget> m_target;
    platform::HWND m_targetHwnd{};
    tray::NOTIFYICONDATA m_nid;
    bool m_enabled = false;
    bool m_hidden = false;
    std::unique_ptr<QMenu> m_menu;
    platform::UINT m_defaultItem = 0;
    bool m_defaultByPosition = false;
    CTrayBalloonHelp m_balloon;
    int m_areaWatch = 0;
};
