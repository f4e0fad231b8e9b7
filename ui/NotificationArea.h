#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <QIcon>
#include <QRect>

#include "platform/WinTypes.h"

// The desktop's notification area in the shape the program's tray code
// speaks: icons are added, changed and deleted by (owner window, icon id),
// and a click on an icon reaches its owner as the icon's callback message,
// wParam the icon id, lParam the mouse message. Behind it sits a host: the
// desktop's (QSystemTrayIcon) or one that a test installs.
namespace tray {

enum : platform::DWORD { NIM_ADD = 0, NIM_MODIFY = 1, NIM_DELETE = 2 };
enum : platform::UINT { NIF_MESSAGE = 0x1, NIF_ICON = 0x2, NIF_TIP = 0x4 };
enum : platform::UINT {
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONUP = 0x0208,
};

// The tip field holds 128 characters with its terminator.
constexpr std::size_t kMaxTipLength = 127;

struct NOTIFYICONDATA {
    platform::HWND hWnd{};
    platform::UINT uID = 0;
    platform::UINT uFlags = 0;
    platform::UINT uCallbackMessage = 0;
    QIcon hIcon;
    std::string szTip;  // UTF-8
};

// NIM_ADD fails without a notification area or when (owner, id) is shown
// already; NIM_MODIFY and NIM_DELETE fail for an icon that is not shown.
bool Shell_NotifyIcon(platform::DWORD message, const NOTIFYICONDATA& data);

// At most kMaxTipLength characters; a multi-byte character is never split.
std::string CutTip(const std::string& tip);

// A tip on screen that shows `before` takes `after` in its place (a tip the
// desktop shows for an icon does not follow a change by itself); an empty
// `after` hides it. Any other tip, or none, is left alone.
void FollowShownTip(const QString& before, const QString& after);

// One icon as the desktop shows it.
class TrayIconView {
public:
    virtual ~TrayIconView() = default;
    virtual void SetIcon(const QIcon& icon) = 0;
    virtual void SetToolTip(const std::string& tip) = 0;
    // Screen coordinates; empty when the desktop does not tell.
    virtual QRect Geometry() const = 0;
};

class TrayHost {
public:
    virtual ~TrayHost() = default;
    virtual bool IsAvailable() const = 0;
    // clicked gets the mouse message (WM_LBUTTONUP and the like) of a click
    // on the icon; it may delete the view.
    virtual std::unique_ptr<TrayIconView> CreateIcon(std::function<void(platform::UINT)> clicked) = 0;
    // Where the icons sit on the screen; empty when the desktop does not tell.
    virtual QRect AreaRect() const { return {}; }
    // changed runs on the user-interface thread whenever IsAvailable may
    // have changed (the panel that holds the area ended or started).
    virtual void WatchAvailability(std::function<void()> changed) = 0;
};

// Not owned; null goes back to the desktop's host. Icons shown through the
// previous host are dropped.
void SetTrayHost(TrayHost* host);
TrayHost& GetTrayHost();

// Told when the notification area goes away or comes back (a panel that
// ended or started). Its icons stay shown as far as the program is
// concerned: the desktop shows them again once an area is back. The token
// ends the watch; the watch runs on the user-interface thread.
int WatchArea(std::function<void(bool available)> watch);
void UnwatchArea(int token);

// The icon's current data, false when (owner, id) is not shown.
bool GetIconData(platform::HWND owner, platform::UINT id, NOTIFYICONDATA& data);
// The icon's screen rectangle; false when it is not shown or the desktop
// does not tell where it is.
bool GetIconRect(platform::HWND owner, platform::UINT id, QRect& rect);

}  // namespace tray
