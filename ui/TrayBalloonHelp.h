#pragma once

#include <string>

#include <QIcon>

#include "platform/WinTypes.h"
#include "ui/TrayIconPosition.h"

// A balloon that points at a tray icon: the balloon window placed where the
// position finder locates the icon of (owner, id).
class CTrayBalloonHelp {
public:
    static constexpr unsigned kOptions = 0x1C00;  // close button, inner shadow, top-most
    static constexpr unsigned kTimeoutMs = 20000;

    void Initialize(platform::HWND owner, platform::UINT id);
    // The window that the balloon's click reports go to (the main window);
    // none by default.
    void SetClickTarget(platform::HWND window) { m_clickTarget = window; }

    // false before Initialize with a real owner, and nothing is shown.
    // icon: the tray icon's own, given back after a marker scan.
    bool ShowBalloonHelp(const QIcon& icon, const std::string& title, const std::string& body,
                         const std::string& linkText);

    CTrayIconPosition& GetPositionFinder() { return m_position; }

private:
    CTrayIconPosition m_position;
    platform::HWND m_clickTarget{};
};
