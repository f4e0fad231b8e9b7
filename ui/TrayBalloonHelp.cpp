#include "ui/TrayBalloonHelp.h"

#include "ui/BalloonHelp.h"
#include "ui/TrayBalloonHelpTest.h"

// The program's self-check root collects this suite as soon as the tray
// balloon is part of the program.
[[maybe_unused]] static const bool s_selfCheckRegistered = ns_ut::ns_TrayBallonHelpTest::RegisterTrayBallonHelpTest();

void CTrayBalloonHelp::Initialize(platform::HWND owner, platform::UINT id) { m_position.Initialize(owner, id); }

bool CTrayBalloonHelp::ShowBalloonHelp(const QIcon& icon, const std::string& title, const std::string& body,
                                       const std::string& linkText)
{
    QPoint point;
    if (m_position.GetTrayIconPosition(point, 0) == -1)
        return false;
    m_position.SetIcon(icon);
    // The balloon deletes itself when it closes.
    CBalloonHelp::ShowAt(title, body, point, icon, linkText, kOptions, nullptr, kTimeoutMs, m_clickTarget);
    return true;
}
