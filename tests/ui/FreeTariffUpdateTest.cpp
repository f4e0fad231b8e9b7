// The free tariff update: the maker's free account dialed over the RAS
// stand-in, the tariff file from a loopback HTTPS server, the line hung up.
#include "tests/connection/ConnectionTestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>

#include "connection/RasEntryAdapter.h"
#include "foundation/gui/ControlId.h"
#include "foundation/SystemTime.h"
#include "platform/Clock.h"
#include "platform/Internet.h"
#include "platform/MessageBox.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/ScriptedHttpPeer.h"
#include "tests/support/TestRoot.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FreeTariffUpdateDlg.h"

using ::testing::HasSubstr;

namespace {

class FreeTariffUpdateTest : public conntest::ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        // The download's time-outs are program time, and the web server
        // answers in real time: on a fast clock a loaded machine took longer
        // than they gave it. The clock runs as the real one, and the line's
        // steps take no time (writeLine), so the dial waits for nothing.
        ::unsetenv("PLATFORM_TIME_SCALE");
        platform::clock::SetTimeScaleForTest(1.0);
        testsupport::WriteFile(rasapi::DevicesFile(), "modem;Standardmodem;COM1\n");
        settings->SetDefaultDFUDeviceName("Standardmodem");
        settings->SetDefaultDFUDeviceTyp("modem");
        makeProvider();
        provider->SetRasEntry(&adapter);
        useModule();
    }
    void TearDown() override
    {
        ConnectionTest::TearDown();
        ::unsetenv("PLATFORM_TIME_SCALE");
        platform::clock::SetTimeScaleForTest(1.0);
    }

    // Every number of the line answers with result, at once.
    void writeLine(const std::string& result)
    {
        writeNetwork("[defaults]\nresult=" + result + "\ndelay=0\nportopen=0\n");
    }

    void serveTariffs(bool present)
    {
        static int servers = 0;
        peer = std::make_unique<testsupport::NginxPeer>(
            testsupport::TestRoot() / ("free-web-" + std::to_string(::getpid()) + "-" + std::to_string(++servers)));
        // The update asks for the file's URL with a "/" before its query.
        peer->AddServerConfig("    rewrite ^(.+[^/])/$ $1 last;");
        ASSERT_TRUE(peer->Start()) << peer->LastError();
        peer->TrustCaInPlatform();
        if (present)
            testsupport::WriteFile(peer->Www() / "tarife/tarif.dat",
                                   onlinetest::TariffFileOfSize(tarifftest::Provider("id-frei", "Freinetz", "0,9"), 40000));
        settings->SetUrlTarifeUpdate(peer->Url("/tarife/tarif.dat"));
        settings->SetTarifDate("2026-12-01 08:15:00");
    }

    // Runs the dialog, presses "Ja" and serves the events until it ends.
    void runAndAccept(FreeTariffUpdateDlg& dialog, int presses = 1)
    {
        uitest::WhenModal([&](QWidget* modal) {
            auto* yes = qobject_cast<QAbstractButton*>(FindControl(modal, platform::IDOK));
            ASSERT_NE(yes, nullptr);
            for (int i = 0; i < presses; ++i)
                yes->click();
            // The bar and the status line come in below the offer, which
            // stays readable whole.
            QApplication::processEvents();
            QWidget* offer = FindControl(modal, FreeTariffUpdateDlg::IDC_OFFER);
            EXPECT_GE(offer->height(), offer->heightForWidth(offer->width()));
            const uint64_t end = platform::clock::TickCount64() + 120000;
            while (modal->isVisible() && platform::clock::TickCount64() < end) {
                QApplication::processEvents();
                platform::clock::Sleep(5);
            }
        });
        dialog.DoModal();
    }

    RasEntryAdapter adapter;
    std::unique_ptr<testsupport::NginxPeer> peer;
};

}  // namespace

TEST_F(FreeTariffUpdateTest, DialsTheFreeAccountLoadsTheTariffsAndHangsUp)
{
    writeLine("connect");
    serveTariffs(true);
    testsupport::WriteFile(platform::MessageBoxAnswersFile(), "NO\n");
    {
        FreeTariffUpdateDlg dialog(nullptr, settings.get(), provider.get());
        runAndAccept(dialog);
    }
    EXPECT_EQ(settings->GetCurrentTarif(), "2026-12-01 08:15:00");
    EXPECT_EQ(settings->GetCheckTarif(), CSystemTime::GetTodayText());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(settings->GetDataFolder()) / "tarif.dat"));
    auto listed = rasapi::ListConnections();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_THAT(testsupport::ReadFile(rasapi::DialedLogFile()), HasSubstr(";" + settings->GetFreeAccountNumber() + ";"));
}

// "Ja" pressed again while its dial runs (Return twice) dials nothing more.
TEST_F(FreeTariffUpdateTest, ASecondJaDuringTheDialDialsOnce)
{
    writeNetwork("[defaults]\nresult=connect\ndelay=500\n");
    serveTariffs(true);
    {
        FreeTariffUpdateDlg dialog(nullptr, settings.get(), provider.get());
        runAndAccept(dialog, 2);
    }
    EXPECT_EQ(settings->GetCurrentTarif(), "2026-12-01 08:15:00");
    const std::string dialed = testsupport::ReadFile(rasapi::DialedLogFile());
    EXPECT_EQ(std::count(dialed.begin(), dialed.end(), '\n'), 1) << dialed;
}

TEST_F(FreeTariffUpdateTest, AFailedDialAndAFailedDownloadAreOfferedAgain)
{
    writeLine("busy");
    serveTariffs(false);
    testsupport::WriteFile(platform::MessageBoxAnswersFile(), "NO Internet-Verbindung fehlgeschlagen\n");
    {
        FreeTariffUpdateDlg dialog(nullptr, settings.get(), provider.get());
        runAndAccept(dialog);
    }
    std::vector<std::string> captions;
    for (const auto& box : platform::ReadMessageBoxLog())
        captions.push_back(box.caption);
    EXPECT_THAT(captions, ::testing::Contains("Internet-Verbindung fehlgeschlagen"));

    // Connected, but the file is not there: asked again once, then given up;
    // the line goes down with the dialog.
    writeLine("connect");
    testsupport::WriteFile(platform::MessageBoxAnswersFile(),
                           "YES Tarifdaten aktualisieren fehlgeschlagen\nNO Tarifdaten aktualisieren fehlgeschlagen\n");
    {
        FreeTariffUpdateDlg dialog(nullptr, settings.get(), provider.get());
        runAndAccept(dialog);
    }
    int downloadBoxes = 0;
    for (const auto& box : platform::ReadMessageBoxLog())
        downloadBoxes += box.caption == "Tarifdaten aktualisieren fehlgeschlagen";
    EXPECT_EQ(downloadBoxes, 2);
    EXPECT_NE(settings->GetCurrentTarif(), "2026-12-01 08:15:00");
    auto listed = rasapi::ListConnections();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
}

// The program ends while the tariff server stalls: the download ends at
// once, nobody is asked whether to try again, and the line goes down.
TEST_F(FreeTariffUpdateTest, TheEndOfTheProgramEndsAStalledDownloadWithoutAskingAgain)
{
    writeLine("connect");
    serveTariffs(true);
    testsupport::ScriptedHttpPeer stalled;
    stalled.SetReply("", /*holdOpen=*/true);
    settings->SetUrlTarifeUpdate(stalled.Url("/tarife/tarif.dat"));
    testsupport::WriteFile(platform::MessageBoxAnswersFile(), "YES\nYES\nNO\n");
    std::thread ender([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (stalled.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        platform::EndTransfers();
    });
    {
        FreeTariffUpdateDlg dialog(nullptr, settings.get(), provider.get());
        runAndAccept(dialog);
    }
    ender.join();
    EXPECT_EQ(stalled.Connections(), 1);
    EXPECT_TRUE(platform::ReadMessageBoxLog().empty());
    EXPECT_NE(settings->GetCurrentTarif(), "2026-12-01 08:15:00");
    auto listed = rasapi::ListConnections();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
}
