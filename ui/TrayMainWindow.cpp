#include "ui/TrayMainWindow.h"

#include <algorithm>
#include <ctime>

#include <QApplication>
#include <QVariant>
#include <QWidget>

#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "ui/SystemTray.h"
#include "ui/TrayBalloonHelp.h"

namespace traywindow {
namespace {

constexpr int kOfferTitleString = 5737;
constexpr int kOfferBodyString = 5738;
constexpr int kOfferRequests = 4;
constexpr long long kOfferPauseSeconds = 4 * 24 * 3600;
constexpr char kPlaceBeforeTray[] = "placeBeforeTray";

std::string FormatTime(std::time_t t)
{
    const std::tm local = platform::clock::ToLocal(t);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

platform::HWND HandleOf(QWidget* window)
{
    const auto* target = dynamic_cast<const platform::MessageTarget*>(window);
    return target ? target->GetSafeHwnd() : platform::HWND{};
}

bool IsOwnedBy(const QWidget* widget, const QWidget* owner)
{
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
        if (parent == owner)
            return true;
    return false;
}

// The window manager minimises a window's dialogs with it; they do not come
// back by themselves when the window is shown again, and a hidden modal one
// would leave the window blocked with nothing to click.
void RestoreOwnedWindows(QWidget* window)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != window && widget->isVisible() && widget->isMinimized() && IsOwnedBy(widget, window))
            widget->showNormal();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && IsOwnedBy(modal, window)) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace

bool CreateTrayIcon(std::unique_ptr<CSystemTray>& tray, QWidget* window, bool connected, const TrayIcons& icons)
{
    tray.reset();
    tray = std::make_unique<CSystemTray>();
    const platform::UINT id = connected ? CSystemTray::kMenuConnected : CSystemTray::kMenuDisconnected;
    if (!tray->Create(window, nullptr, kTrayCallbackMessage, "", icons.tray, id)) {
        // No notification area on this desktop: out of the way all the same.
        window->showMinimized();
        return false;
    }
    // Once hidden, the window manager would place the window anew when it
    // comes back; where the user left it is where it belongs.
    window->setProperty(kPlaceBeforeTray, window->pos());
    window->hide();
    // A dialog of the window that is still open (the tip after a connect)
    // stays on screen; the window manager gives the focus of the hidden
    // window to nobody, and the dialog's keys would go nowhere.
    if (QWidget* modal = QApplication::activeModalWidget();
        modal && modal != window && modal->isVisible() && IsOwnedBy(modal, window)) {
        modal->raise();
        modal->activateWindow();
    }
    tray->ShowIcon();
    UpdateTrayIcon(tray.get(), connected, icons);
    tray->SetTooltipText(KelpoStrings().GetString(kIdleTipString));
    tray->SetMenuDefaultItem(2, true);
    return true;
}

void UpdateTrayIcon(CSystemTray* tray, bool connected, const TrayIcons& icons)
{
    if (!tray)
        return;
    tray->SetIcon(connected ? icons.connected : icons.tray);
    // A tray made while idle stays until the next trip to it: a line that
    // came up meanwhile can be ended from its menu all the same.
    tray->EnableDisconnect(connected);
}

void RestoreFromTray(CSystemTray* tray, QWidget* window, const std::function<void()>& offerCheck)
{
    if (!tray)
        return;
    tray->RemoveIcon();
    const QVariant place = window->property(kPlaceBeforeTray);
    if (place.isValid() && !window->isVisible())
        window->move(place.toPoint());
    window->showNormal();
    window->raise();
    window->activateWindow();
    RestoreOwnedWindows(window);
    if (window->isVisible() && offerCheck)
        offerCheck();
}

std::string CostTip(const std::string& span, const std::string& cost, const std::string& tariffName)
{
    return "Zeit(h):" + span + " | Kosten(EUR): " + cost + " | " + tariffName;
}

void SetCostTip(CSystemTray* tray, const std::string& span, const std::string& cost, const std::string& tariffName)
{
    if (tray)
        tray->SetTooltipText(CostTip(span, cost, tariffName));
}

void ShowDisconnectedTray(CSystemTray* tray, const QWidget* window)
{
    if (!tray || window->isVisible())
        return;
    tray->SetTooltipText(KelpoStrings().GetString(kIdleTipString));
    tray->DisableDisconnect();
}

void ShowTrayBalloon(CSystemTray* tray, CTrayBalloonHelp& windowBalloon, QWidget* window, const QIcon& windowIcon16,
                     const std::string& title, const std::string& body, const std::string& linkText)
{
    if (tray) {
        tray->ShowBalloon(title, body, linkText);
        return;
    }
    const platform::HWND handle = HandleOf(window);
    windowBalloon.Initialize(handle, 0);
    windowBalloon.SetClickTarget(handle);
    windowBalloon.ShowBalloonHelp(windowIcon16, title, body, linkText);
}

void ShowOfferBalloon(CSettings& settings, const BalloonShower& show)
{
    const std::time_t now = platform::clock::NowSeconds();
    // Counted from 0 up to the requests: anything else in the hive is damage.
    const int retries = std::clamp(settings.GetBalloonHelpRetries(), 0, kOfferRequests) + 1;
    settings.SetBalloonHelpRetries(retries);
    const std::time_t last = settings.GetBalloonHelpTime();
    TraceMessage("ShowBalloonHelp isTime:%s, %d", FormatTime(now).c_str(), static_cast<int>(now));
    TraceMessage("ShowBalloonHelp balloonTime:%s, %d", FormatTime(last).c_str(), static_cast<int>(last));
    if (retries < kOfferRequests && static_cast<long long>(now) - last < kOfferPauseSeconds)
        return;
    settings.SetBalloonHelpRetries(0);
    settings.SetBalloonHelpTime();
    const KelpoStrings strings;
    show(strings.GetString(kOfferTitleString), strings.GetString(kOfferBodyString), "");
}

}  // namespace traywindow
