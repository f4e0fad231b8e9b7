#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QIcon>

class CSettings;
class CSystemTray;
class CTrayBalloonHelp;
class QWidget;

// The main window's trips to the notification area and back, its tray tip
// and its balloons. The window keeps the tray object and its own tray
// balloon and hands them in; window is the main window, a QWidget that is
// a platform::MessageTarget as well.
namespace traywindow {

// The tray object's click message, which the tray window itself receives.
constexpr unsigned kTrayCallbackMessage = 0x40A;
constexpr int kIdleTipString = 5736;

struct TrayIcons {
    QIcon tray;       // while not connected
    QIcon connected;
    QIcon window16;   // the balloon's icon when there is no tray object
};

// Replaces the tray object by a new one and hides the window into the
// tray. Without a notification area the window is minimised instead and
// the (iconless) tray object is kept, so that a restore request still
// brings the window back; false then.
bool CreateTrayIcon(std::unique_ptr<CSystemTray>& tray, QWidget* window, bool connected, const TrayIcons& icons);
// The icon and "Verbindung trennen" of the tray's menu follow the line.
void UpdateTrayIcon(CSystemTray* tray, bool connected, const TrayIcons& icons);
// Removes the icon and shows the window in front; runs offerCheck when the
// window is visible then. Nothing without a tray object.
void RestoreFromTray(CSystemTray* tray, QWidget* window, const std::function<void()>& offerCheck);

// The tip while connected: time, cost and tariff name.
std::string CostTip(const std::string& span, const std::string& cost, const std::string& tariffName);
void SetCostTip(CSystemTray* tray, const std::string& span, const std::string& cost, const std::string& tariffName);
// After a hang-up while the window is hidden in the tray: the idle tip and
// "Verbindung trennen" greyed.
void ShowDisconnectedTray(CSystemTray* tray, const QWidget* window);

// Through the tray object's balloon, else through the window's own, which
// points at the corner where the tray is and shows the window icon.
void ShowTrayBalloon(CSystemTray* tray, CTrayBalloonHelp& windowBalloon, QWidget* window, const QIcon& windowIcon16,
                     const std::string& title, const std::string& body, const std::string& linkText);

using BalloonShower = std::function<void(const std::string& title, const std::string& body,
                                         const std::string& linkText)>;
// The offer balloon: every request is counted in the settings; the fourth
// request, or the first one four days after the last balloon, shows it
// through show and starts counting again.
void ShowOfferBalloon(CSettings& settings, const BalloonShower& show);

}  // namespace traywindow
