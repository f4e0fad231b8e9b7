// The work after a connect, on the RAS stand-in with real peers: chrony
// answers the time check, nginx takes the usage reports and the
// recommendations.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <gmock/gmock.h>

#include "connection/MainWindowIds.h"
#include "connection/ReportLink.h"
#include "foundation/InternetLibraries.h"
#include "foundation/SystemTime.h"
#include "online/Recommendation.h"
#include "online/Report.h"
#include "platform/Clock.h"
#include "tests/connection/ConnectionTestSupport.h"
#include "tests/foundation/SettingsTestFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ChronyPeer.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/TestRoot.h"

using namespace conntest;

namespace {

using namespace std::chrono_literals;

class PostConnect : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        // Real time: the transfers' time-outs are program time, and TLS on a
        // loaded machine needs all of them.
        ::setenv("PLATFORM_TIME_SCALE", "1", 1);
        platform::clock::SetTimeScaleForTest(1.0);
        writeNetwork("[defaults]\nresult=connect\n[number 0193101]\nrate=4000\n");
        ASSERT_TRUE(internet_libraries::Load());
        // The peers' folders (their logs) belong to the test's machine.
        web = std::make_unique<testsupport::NginxPeer>(Machine() / "web");
        web->AddServerConfig("    location /report/ { return 200 \"ok\"; }\n"
                             "    location /recommend { if ($arg_RecipientName = \"Fail\") { return 500; }"
                             " return 200 \"ok\"; }\n");
        ASSERT_TRUE(web->Start()) << web->LastError();
        web->TrustCaInPlatform();
        settings->SetUrlReporting(web->Url("/report"));
        settings->SetUrlRecommendation(web->Url("/recommend"));
        makeController();
    }
    void makeController()
    {
        report = std::make_unique<CReport>(settings.get());
        link = std::make_unique<CReportLink>(*report);
        provider = std::make_unique<CActiveProvider>(settings.get(), nullptr, &handler, link.get(), &window);
        provider->SetRasEntry(&rasEntry);
        provider->SetDialogs(&dialogs);
        window.provider = provider.get();
        ASSERT_TRUE(provider->Initialize());
        tarif = &makeTarif("id-good", "0193101", 60, 6, 10);
        provider->SetCurrentTarif(tarif);
        // The tariff server is not the subject here.
        provider->SetSkipPostConnectTasks(true);
    }
    void TearDown() override
    {
        if (provider && provider->GetConnectionState(-1) == 1)
            provider->HangUp();
        ConnectionTest::TearDown();
    }

    static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    std::filesystem::path Machine() const { return programFolder.parent_path(); }

    // nginx writes its log line after the answer has gone out.
    std::vector<std::string> Requests(const std::string& path, size_t atLeast = 0) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Logged(path).size() < atLeast && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return Logged(path);
    }
    std::vector<std::string> Logged(const std::string& path) const
    {
        std::vector<std::string> lines;
        const std::string log = web->AccessLog();
        for (size_t pos = 0; (pos = log.find("GET " + path, pos)) != std::string::npos;) {
            const size_t end = log.find(' ', pos + 4);
            lines.push_back(log.substr(pos + 4 + path.size(), end - pos - 4 - path.size()));
            pos = end;
        }
        return lines;
    }
    static std::string Decoded(const std::string& text) { return testsupport::PercentDecode(text); }

    std::unique_ptr<testsupport::NginxPeer> web;
    std::unique_ptr<CReport> report;
    std::unique_ptr<CReportLink> link;
    CTarif* tarif = nullptr;
};

TEST_F(PostConnect, ADialChecksTheClockReportsTheStartAndSendsTheQueue)
{
    testsupport::ChronyPeer chrony(Machine() / "ntp");
    ASSERT_TRUE(chrony.Start()) << chrony.LastError();
    chrony.RemapInPlatform("ntp-a.example");
    chrony.RemapInPlatform("ntp-b.example");
    testsupport::WriteFile(programFolder / "timeserver.srv", "ntp-a.example\nntp-b.example\n");
    // The machine's clock ten minutes ahead of the time server's.
    ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::Now() + 600s));
    QueueRecommendation(settings.get(), "Jörg", "joerg@example.de", "Anna", "anna@example.de");

    ASSERT_TRUE(provider->Connect());
    ASSERT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_TRUE(provider->IsPostConnectDone());
    // At the end of the work: the window goes to the tray a second later.
    EXPECT_TRUE(window.KillTimer(mainwnd::kTimerHideToTray));

    // The program's clock follows the server again.
    const double ahead =
        std::chrono::duration<double>(platform::clock::Now() - std::chrono::system_clock::now()).count();
    EXPECT_LT(std::fabs(ahead), 60) << ahead;
    EXPECT_THAT(window.messages, ::testing::Contains(mainwnd::WM_TIMESERVER_RESULT));
    EXPECT_THAT(window.messages, ::testing::Contains(mainwnd::WM_INIT_BANNER_DOWNLOAD));

    const auto reports = Requests("/report/", 1);
    ASSERT_EQ(reports.size(), 1u);
    const std::string start = Decoded(reports[0]);
    EXPECT_NE(start.find("tarifid=good||tarifname=Anbieter id-good||"), std::string::npos) << start;
    EXPECT_NE(start.find("||ntpsync=1||"), std::string::npos) << start;
    EXPECT_NE(start.find("||dialinfee=1000||"), std::string::npos) << start;
    // The stand-in's connection is a PPP adapter with an address of 10.64/16.
    EXPECT_EQ(start.find("||ipaddress=0||"), std::string::npos) << start;
    EXPECT_NE(start.find("||price=600,||pulse=60,||hash="), std::string::npos) << start;

    const auto recommendations = Requests("/recommend", 1);
    ASSERT_EQ(recommendations.size(), 1u);
    EXPECT_NE(recommendations[0].find("SenderName=J%F6rg&"), std::string::npos);

    ASSERT_TRUE(provider->HangUp());
    const auto after = Requests("/report/", 2);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(Decoded(after[1]).find("||duration="), std::string::npos) << Decoded(after[1]);
}

TEST_F(PostConnect, AnEndReportLeftByTheLastConnectionGoesOutFirst)
{
    settings->WriteUserString(CReport::PendingValueName(0),
                              "tarifid=old||tarifname=Alt||conn_id=7||channel=0||device=modem||ntpsync=0||"
                              "duration=60,||<|;-)|>endtime=010126120000,||cost=700,||price=600,||pulse=60,");
    ASSERT_TRUE(provider->Connect());
    const auto reports = Requests("/report/", 2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(Decoded(reports[0]).rfind("tarifid=old||", 0), 0u);
    EXPECT_NE(Decoded(reports[0]).find("||distribution="), std::string::npos);
    EXPECT_EQ(Decoded(reports[1]).rfind("tarifid=good||", 0), 0u);
    EXPECT_FALSE(settings->ReadUserString(CReport::PendingValueName(0)) && !settings->GetLastValue().empty());
}

TEST_F(PostConnect, AFailedStartReportShowsItsCodeAndNoPostConnectPage)
{
    settings->SetUrlReporting(web->Url("/nothing-here"));
    ASSERT_TRUE(provider->Connect());
    // The send failed: code 1 goes to the window, no page timer 1 to 10.
    const auto banner = std::find(window.messages.begin(), window.messages.end(), mainwnd::WM_SHOW_BANNER);
    EXPECT_NE(banner, window.messages.end());
    for (platform::UINT_PTR id = 1; id <= 10; ++id)
        EXPECT_FALSE(window.KillTimer(id)) << id;
}

TEST_F(PostConnect, AMessageFileOfAnEarlierConnectionBringsNoTipToTheNext)
{
    // The maker's message file (asked for as "msg-3.2.xml/?query"), due at
    // the day's first connect; the start reports fail, so every connect
    // opens the post-connect page, which shows the daily tip of a message
    // file fetched by the same connection.
    testsupport::WriteFile(web->Www() / "msg/msg-3.2.xml/index.html",
                           onlinetest::Scrambled("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                 "<vorlando><tip typ=\"daily\">Guten Tag</tip></vorlando>\n"));
    provider.reset();
    std::filesystem::remove(programFolder / "config.dat");
    const auto plain = testsupport::TestRoot() / (Name() + ".ini");
    testsupport::WriteFile(plain, "[RAS]\nEntryName=Xaldo Vorlando\n[URLS]\nmsgURL=" + web->Url("/msg") + "\n");
    ASSERT_EQ(settingstest::RunMkconfig("--key-file " +
                                        settingstest::ShellQuote((programFolder / "secrets.ini").string()) +
                                        " encipher " + settingstest::ShellQuote(plain.string()) + " " +
                                        settingstest::ShellQuote((programFolder / "config.dat").string())),
              0);
    settings = std::make_unique<CSettings>();
    settings->SetUrlReporting(web->Url("/nothing-here"));
    makeController();
    std::vector<bool> tipAtPage;
    window.onMessage = [&](platform::UINT msg, platform::WPARAM) {
        if (msg == mainwnd::WM_SHOW_BANNER)
            tipAtPage.push_back(provider->IsMessageFileUpdated());
    };

    ASSERT_TRUE(provider->Connect());
    EXPECT_TRUE(provider->IsMessageFileUpdated());
    EXPECT_EQ(settings->GetDailyTip(), "Guten Tag");
    ASSERT_TRUE(provider->HangUp());
    // The second connect of the day fetches no message file.
    ASSERT_TRUE(provider->Connect());
    EXPECT_FALSE(provider->IsMessageFileUpdated());
    EXPECT_THAT(tipAtPage, ::testing::ElementsAre(false, false));
}

TEST_F(PostConnect, MailboxTimerOnlyWhenTheDistributionHasAMailbox)
{
    settings->SetPOP3("1");
    ASSERT_TRUE(provider->Connect());
    // The shipped configuration has popEnabled=0.
    EXPECT_FALSE(window.KillTimer(mainwnd::kTimerMailCheck));
    EXPECT_TRUE(window.KillTimer(mainwnd::kTimerUpdaterStart));
}

TEST_F(PostConnect, ACommandHeldForTheDialsEndCutsTheWorkShort)
{
    // The window holds a remote command that comes during the dial and
    // cancels it; here it comes as the line is up.
    window.onMessage = [&](platform::UINT msg, platform::WPARAM wParam) {
        if (msg == platform::WM_TIMER && wParam == mainwnd::kTimerPulse)
            provider->CancelDial();
    };
    ASSERT_TRUE(provider->Connect());
    window.onMessage = nullptr;
    // The line stays up and billed for the command to end; nothing of the
    // work after the connect ran.
    EXPECT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_TRUE(provider->IsPostConnectDone());
    EXPECT_TRUE(window.KillTimer(mainwnd::kTimerPulse));
    EXPECT_FALSE(window.KillTimer(mainwnd::kTimerUpdaterStart));
    EXPECT_FALSE(window.KillTimer(mainwnd::kTimerHideToTray));
    EXPECT_THAT(window.messages, ::testing::Not(::testing::Contains(mainwnd::WM_INIT_BANNER_DOWNLOAD)));
    EXPECT_TRUE(Requests("/report/").empty());
}

TEST_F(PostConnect, ACancelledDialEndsBeforeAnyTimer)
{
    writeNetwork("[defaults]\nresult=busy\n");
    provider->Connect();
    provider->DialSuccessfullyComplete();
    EXPECT_FALSE(window.KillTimer(mainwnd::kTimerOnlineDisplay));
    EXPECT_FALSE(window.KillTimer(mainwnd::kTimerStartCheck));
    EXPECT_TRUE(Requests("/report/").empty());
}

}  // namespace

TEST_F(PostConnect, AFailedTariffDownloadWarnsOnlyInItsWindow)
{
    // The tariff file is long out of date (there is none in the data
    // folder) and the check for new tariffs is due; the download window
    // ends with a transfer error after its own warning.
    provider->SetSkipPostConnectTasks(false);
    settings->SetMessageOfDay(CSystemTime::GetTodayText());
    int windows = 0;
    provider->SetDownloadDialog([&](CTarifUpdate&) {
        ++windows;
        return 105;
    });
    ASSERT_TRUE(provider->Connect());
    EXPECT_TRUE(provider->IsPostConnectDone());
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(boxes().empty()) << boxes().front().text;
}
