#pragma once

#include <cstdint>
#include <string>

class CSystemTray;

namespace platform {
class MessageTarget;
}

// What the online display and the timer handlers do to the main window.
// The main window implements it; tests put a headless window in its place.
class OnlineDisplayWindow {
public:
    virtual ~OnlineDisplayWindow() = default;

    // The window's handle: its timers, and the messages it sends itself.
    virtual platform::MessageTarget& Target() = 0;
    virtual void SetControlText(int controlId, const std::string& text) = 0;
    virtual void ShowControl(int controlId, bool show) = 0;
    virtual void EnableControl(int controlId, bool enable) = 0;
    // A message box owned by the window: the button pressed.
    virtual int ShowBox(const std::string& text, const std::string& caption, uint32_t flags) = 0;
    // The tray object while the window has one, else null.
    virtual CSystemTray* Tray() = 0;
    virtual void ShowTrayBalloon(const std::string& title, const std::string& body, const std::string& linkText) = 0;

    // The connect and hang-up commands of the window.
    virtual void OnVerbinden() = 0;
    virtual void OnTrennen() = 0;

    // The window's other jobs that its timers start. Each does nothing
    // unless the window has it.
    virtual void ShowPostConnectPage(int /*transferError*/) {}
    virtual void StartUpdater() {}
    virtual void CreateTrayIcon() {}
    virtual void DoConnectionWatch() {}
    virtual void DoRasEntryWatch() {}
    virtual void DoAutostartWatch() {}
    virtual void NextBannerJob() {}
    virtual void OfferFreeTariffUpdate() {}
    virtual void AbortBannerDownload() {}
    virtual void StopTrafficMeters() {}

    // The dial controller's jobs after a connect that its timers start.
    virtual void CheckMail() {}
    virtual void OpenWebMail() {}
    virtual void CheckStartTimes() {}
    // False while the controller's work after a connect still runs; the
    // offers wait for it.
    virtual bool IsPostConnectDone() { return true; }
    // The command line asked to dial the entry it named (option btx).
    virtual bool DialsCommandLineEntry() { return false; }
    // A connect of the window runs: its dial, or the work after it.
    virtual bool IsConnecting() { return false; }
};
