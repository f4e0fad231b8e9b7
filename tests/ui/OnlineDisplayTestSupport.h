#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageTarget.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "tests/connection/RecordingReport.h"
#include "ui/OnlineDisplay.h"
#include "ui/OnlineDisplayWindow.h"

namespace onlinetest {

// The main window as far as the online display reaches it: it hands its
// timers and clock messages to the display and connects and hangs up as the
// real window's commands do, through the dial controller.
class FakeMainWindow : public platform::MessageTarget, public OnlineDisplayWindow {
public:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    platform::MessageTarget& Target() override { return *this; }
    void SetControlText(int controlId, const std::string& text) override { texts[controlId] = text; }
    void ShowControl(int controlId, bool show) override { shown[controlId] = show; }
    void EnableControl(int controlId, bool enable) override { enabled[controlId] = enable; }
    int ShowBox(const std::string& text, const std::string& caption, uint32_t flags) override;
    CSystemTray* Tray() override { return nullptr; }
    void ShowTrayBalloon(const std::string& title, const std::string& body, const std::string& linkText) override;
    void OnVerbinden() override;
    void OnTrennen() override;
    void AbortBannerDownload() override { ++bannerAborts; }
    void StopTrafficMeters() override { ++meterStops; }
    bool IsPostConnectDone() override { return postConnectDone; }

    OnlineDisplay* display = nullptr;
    CActiveProvider* provider = nullptr;
    std::map<int, std::string> texts;
    std::map<int, bool> shown;
    std::map<int, bool> enabled;
    std::vector<platform::UINT> messages;
    std::vector<std::string> balloons;  // "title|body|link"
    int dials = 0;
    int hangUps = 0;
    int bannerAborts = 0;
    int meterStops = 0;
    bool postConnectDone = true;
};

// A machine with the RAS stand-in, a dial controller on the fake main
// window and the online display between them.
class OnlineDisplayTest : public conntest::ConnectionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Dials the tariff and stops the window's own timers, so that the test
    // alone drives them; then pins the clock with the line's start at now.
    void connect(CTarif& tarif);
    // The lines that are up start now, to the second of the pinned clock,
    // billed their fee and first interval at the tariff's rate as it is.
    void startLinesNow();
    // Moves the pinned clock on.
    static void advance(int seconds);
    // Ranks the tariffs handed to the module.
    void rank();
    // The answers of the coming boxes, one line each (see platform/MessageBox.h).
    void answerBoxes(const std::string& script);

    FakeMainWindow host;
    RecordingReport report;
    std::unique_ptr<OnlineDisplay> display;
    std::string own;  // the program's own phone-book entry
};

}  // namespace onlinetest
