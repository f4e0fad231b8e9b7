#include "tests/ui/OnlineDisplayTestSupport.h"

#include <cstdlib>

#include "connection/ActiveProvider.h"
#include "connection/MainWindowIds.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "tests/support/TestRoot.h"
#include "ui/MainWindowTimers.h"

namespace onlinetest {

platform::LRESULT FakeMainWindow::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    messages.push_back(msg);
    if (msg == mainwnd::WM_TIMESERVER_RESULT && display && display->GetActiveProvider()) {
        const char* text = reinterpret_cast<const char*>(lParam);
        display->GetActiveProvider()->SetTimeCheckResult(static_cast<int>(wParam),
                                                        text ? std::strtod(text, nullptr) : 0.0);
    } else if (msg == platform::WM_TIMER && display)
        display->OnTimer(wParam);
    else if (msg == platform::WM_TIMECHANGE && display)
        return display->OnTimeChange();
    return 0;
}

int FakeMainWindow::ShowBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    return platform::MessageBox(nullptr, text, caption, flags);
}

void FakeMainWindow::ShowTrayBalloon(const std::string& title, const std::string& body, const std::string& linkText)
{
    balloons.push_back(title + "|" + body + "|" + linkText);
}

void FakeMainWindow::OnVerbinden()
{
    ++dials;
    display->State().userHangUp = 0;
    if (provider->Connect() && provider->GetConnectionState(-1) == 1)
        display->ShowOnlineDisplay(5);
}

void FakeMainWindow::OnTrennen()
{
    ++hangUps;
    if (provider->IsPulseBillingHeld())
        return;
    display->State().userHangUp = 1;
    provider->HangUp();
    provider->SetConnectionLost(false);
    display->ShowOnlineDisplay(0);
}

void OnlineDisplayTest::SetUp()
{
    ConnectionTest::SetUp();
    writeNetwork("[defaults]\nresult=connect\n");
    provider = std::make_unique<CActiveProvider>(settings.get(), nullptr, &handler, &report, &host);
    // These tests watch the cost clock; the online work after the connect
    // would bill the time it takes on a loaded machine.
    provider->SetPostConnectWork(false);
    provider->SetRasEntry(&rasEntry);
    provider->SetDialogs(&dialogs);
    ASSERT_TRUE(provider->Initialize());
    own = settings->GetConfig().GetEntryName();
    display = std::make_unique<OnlineDisplay>(host, *settings, modul);
    display->SetActiveProvider(provider.get());
    display->SetReport(&report);
    host.display = display.get();
    host.provider = provider.get();
}

void OnlineDisplayTest::TearDown()
{
    platform::clock::Unpin();
    host.display = nullptr;
    display.reset();
    ConnectionTest::TearDown();
}

void OnlineDisplayTest::connect(CTarif& tarif)
{
    // Pinned before the dial: however long a loaded machine takes over the
    // dial and the work after it, no billing interval passes meanwhile.
    platform::clock::Unpin();
    platform::clock::Pin(platform::clock::Now());
    provider->SetCurrentTarif(&tarif);
    ASSERT_TRUE(provider->Connect());
    ASSERT_EQ(provider->GetConnectionState(-1), 1);
    for (platform::UINT_PTR id : {mainwnd::TIMER_ONLINE, mainwnd::TIMER_PULSE, mainwnd::TIMER_SECOND_CONNECTION})
        host.KillTimer(id);
    startLinesNow();
    display->ShowOnlineDisplay(5);
    host.messages.clear();
}

void OnlineDisplayTest::startLinesNow()
{
    // However long the work after the dial ran on the real clock, and
    // whatever it billed meanwhile, the lines begin now at the tariff's rate
    // with the dial-in fee and their first interval.
    CActiveConnection& connection = provider->GetActiveConnection();
    CTarif* tarif = connection.GetTarif();
    connection.SetPrice(tarif ? tarif->GetPrice() : 0);
    connection.SetSegmentPulse(connection.GetPulseSeconds());
    connection.SetRateChanged(false);
    const LineMoment now = LineMoment::Now();
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (connection.GetDialSuccess(line)) {
            connection.RestoreLine(line, now, now, tarif ? tarif->GetDialInFee() : 0, 0);
            connection.BillDueIntervals(line, now);
        }
    }
}

void OnlineDisplayTest::advance(int seconds) { platform::clock::Advance(std::chrono::seconds(seconds)); }

void OnlineDisplayTest::rank()
{
    useModule();
    int flags = 0;
    modul.Recalculate(flags, nullptr);
}

void OnlineDisplayTest::answerBoxes(const std::string& script)
{
    testsupport::WriteFile(platform::MessageBoxAnswersFile(), script);
}

}  // namespace onlinetest
