#include <cmath>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/InternetLibraries.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/UrlHash.h"
#include "online/OnlineHost.h"
#include "online/Recommendation.h"
#include "online/Report.h"
#include "online/TransferExceptions.h"
#include "platform/Env.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/ScriptedHttpPeer.h"

namespace {

namespace fs = std::filesystem;
using onlinetest::FakeOnlineHost;

// The maker's servers on loopback: the reporting and recommendation paths
// answer 200, "/gone/" answers 404, a recommendation for "Fail" answers 500;
// "/held/" goes to a scripted peer that answers as the test tells it.
class WireTest : public settingstest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // Start-up keeps the SSL libraries loaded; the hash needs them.
        ASSERT_TRUE(internet_libraries::Load());
        peer = std::make_unique<testsupport::NginxPeer>(m_root / "web");
        peer->AddServerConfig("    location /report/ { return 200 \"ok\"; }\n"
                              "    location /recommend { if ($arg_RecipientName = \"Fail\") { return 500; }"
                              " return 200 \"ok\"; }\n"
                              "    location /held/ { proxy_pass http://127.0.0.1:" +
                              std::to_string(held.Port()) + "; }\n");
        ASSERT_TRUE(peer->Start()) << peer->LastError();
        peer->TrustCaInPlatform();
        WriteConfig("[RAS]\nEntryName=Test Entry\n[Version]\npartnerID=4711\n");
        host = std::make_unique<FakeOnlineHost>();
        host->settings.SetUrlReporting(peer->Url("/report"));
        host->settings.SetUrlRecommendation(peer->Url("/recommend"));
        DialUpAdapters({"10.20.30.40"});
        tarif.SetId("XYZ123");
        tarif.SetName("Tarif Süd");
        tarif.SetPrice(1.48f);
        tarif.SetDialInFee(9.9f);
        tarif.SetPulse(60);
    }
    void TearDown() override
    {
        platform::clock::Unpin();
        platform::clock::SetTimeScaleForTest(1.0);
    }

    // Program time all but stands still (a real second is a program
    // millisecond): the requests' own time-outs of a few seconds never run
    // out on a loaded machine, which a test of what goes out is not about.
    static void HoldTheRequestsTimeOuts() { platform::clock::SetTimeScaleForTest(1000.0); }

    void DialUpAdapters(const std::vector<std::string>& addresses)
    {
        std::string lines;
        // One adapter an address, each with an index and a name of its own.
        int index = 40;
        for (const auto& a : addresses) {
            lines += std::to_string(index) + " ppp" + std::to_string(index) + " " + a + " " +
                     std::to_string(platform::clock::NowSeconds()) + " 4000 1000\n";
            ++index;
        }
        testsupport::WriteFile(platform::PlatformRoot() / "net" / "ppp", lines);
    }

    static size_t Occurrences(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; ++pos)
            ++n;
        return n;
    }

    // The server's access log once it holds what that many times, or after
    // ten seconds: nginx writes its log line after the answer has gone out.
    std::string AccessLogWith(const std::string& what, size_t times)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string log = peer->AccessLog();
        while (Occurrences(log, what) < times && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            log = peer->AccessLog();
        }
        return log;
    }

    // The lines the server received under the path, decoded, hash checked.
    std::vector<std::string> Received(const std::string& path, size_t atLeast = 0)
    {
        std::vector<std::string> lines;
        const std::string log = AccessLogWith("GET " + path, atLeast);
        size_t pos = 0;
        while ((pos = log.find("GET " + path, pos)) != std::string::npos) {
            const size_t end = log.find(' ', pos + 4);
            const std::string wire =
                testsupport::PercentDecode(log.substr(pos + 4 + path.size(), end - pos - 4 - path.size()));
            pos = end;
            const size_t at = wire.rfind("||hash=");
            EXPECT_NE(at, std::string::npos) << wire;
            if (at == std::string::npos)
                continue;
            std::string hash;
            CUrlHash().GetHash(hash, host->settings.GetKeyString(), wire.substr(0, at));
            EXPECT_EQ(wire.substr(at + 7), hash) << wire;
            EXPECT_EQ(hash.size(), 12u);
            lines.push_back(platform::Cp1252ToUtf8(wire.substr(0, at)));
        }
        return lines;
    }

    // A report of the fake host's connection on the sample tariff.
    void Prepare(CReport& report)
    {
        report.SetActiveProvider(host.get());
        report.SetTarif(&tarif);
        report.AddRate();
    }

    // The line's two minutes from 18:00 on Christmas Eve, in a prepared report.
    static inline const COleDateTime kStart{2026, 12, 24, 18, 0, 0};
    void PrepareTwoMinutes(CReport& report, int line)
    {
        Prepare(report);
        report.SetStartTime(line, kStart);
        report.SetEndTime(line, kStart + COleDateTimeSpan(0, 0, 2, 0));
    }

    // The reports go to the scripted peer, which takes them and holds its
    // answer; the first of them, line 0's hang-up, is under way.
    void SendTwoMinutesToAHeldServer(CReport& report)
    {
        held.SetReply("", /*holdOpen=*/true);
        host->settings.SetUrlReporting(peer->Url("/held"));
        PrepareTwoMinutes(report, 0);
        report.SendConnectionData(0, 1);
        ASSERT_TRUE(HeldRequests(1));
    }

    // Line 0's two minutes end while the line is down, and the next
    // connect's server refuses the end line kept for it.
    void KeepAnEndLineTheNextConnectCannotDeliver(CReport& report)
    {
        PrepareTwoMinutes(report, 0);
        host->lineStates = {0};
        report.SendConnectionData(0, 0);
        host->lineStates = {1};
        host->settings.SetUrlReporting(peer->Url("/gone"));
        EXPECT_THROW(report.ReportDataConnectionEnd(0, ""), CHttpTransferException);
    }

    std::string Pending(int line)
    {
        return host->settings.ReadUserString(CReport::PendingValueName(line)) ? host->settings.GetLastValue() : "";
    }

    // Waits until the scripted peer has read that many requests and taken
    // its reply for each: a connection it has only accepted would still get
    // a reply the test sets after this.
    bool HeldRequests(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (held.Requests().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return held.Requests().size() >= count;
    }

    testsupport::ScriptedHttpPeer held;
    std::unique_ptr<testsupport::NginxPeer> peer;
    std::unique_ptr<FakeOnlineHost> host;
    CTarif tarif;
};

TEST_F(WireTest, StartAndEndLinesReachTheServerSignedAndInOrder)
{
    platform::clock::Pin(platform::clock::Now());
    CReport report(&host->settings);
    Prepare(report);
    const COleDateTime start(2026, 12, 24, 18, 5, 9);
    report.SetStartTime(0, start);
    const int connId = host->settings.GetConnCounter();

    report.ReportDataConnectionStart(0);
    report.SetEndTime(0, start + COleDateTimeSpan(0, 0, 2, 5));
    report.SendConnectionData(0, 1);
    // The end line goes out beside the hang-up.
    report.WaitForSends();

    const auto lines = Received("/report/", 2);
    ASSERT_EQ(lines.size(), 2u);
    const std::string common = "tarifid=123||tarifname=Tarif Süd||conn_id=" + std::to_string(connId) +
                               "||channel=0||device=modem||starttime=241226180509||dialinfee=990||ntpsync=0||";
    const std::string base = "distribution=" + host->settings.GetConfig().GetDistribution() +
                             "||affiliate=||affiliate_user_input=||partnerid=4711||reportid=";
    EXPECT_EQ(lines[0].rfind(common + base, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("||ipaddress=" + std::to_string(10u | 20u << 8 | 30u << 16 | 40u << 24) + "||"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[0].find("||timestamp=" + std::to_string(platform::clock::NowSeconds()) + "||price=148,||pulse=60,"),
              std::string::npos)
        << lines[0];
    // 125 seconds at 60-second billing: the dial-in fee and three intervals.
    EXPECT_EQ(lines[1].rfind(common + "duration=125,||" + base, 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("||endtime=241226180714,||cost=1434,||price=148,||pulse=60,"), std::string::npos)
        << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 11), "||pulse=60,");
    EXPECT_EQ(Pending(0), "");
}

TEST_F(WireTest, DialUpAddressIsTheLastRealPppAddress)
{
    struct Case {
        std::vector<std::string> addresses;
        std::string expected;
    } cases[] = {
        {{"1.2.3.4"}, "67305985"},
        {{"1.2.3.4", "0.0.0.0"}, "67305985"},
        {{"0.0.0.0", "1.2.3.4", "5.6.7.8"}, std::to_string(5u | 6u << 8 | 7u << 16 | 8u << 24)},
        {{"0.0.0.0"}, "0"},
    };
    CReport report(&host->settings);
    for (const Case& c : cases) {
        DialUpAdapters(c.addresses);
        const auto base = report.BaseLine();
        ASSERT_TRUE(base);
        EXPECT_NE(base->find("||ipaddress=" + c.expected + "||"), std::string::npos) << *base;
    }
    testsupport::WriteFile(platform::PlatformRoot() / "net" / "no-iphlpapi", "");
    CReport without(&host->settings);
    EXPECT_FALSE(without.BaseLine());
}

TEST_F(WireTest, EndLineOfALineThatIsDownWaitsForTheNextConnect)
{
    CReport report(&host->settings);
    PrepareTwoMinutes(report, 1);
    host->lineStates = {0};
    report.SendConnectionData(1, 0);
    const std::string stored = Pending(1);
    EXPECT_NE(stored.find("duration=120,||<|;-)|>endtime="), std::string::npos) << stored;

    // Down again when the next connect tries: kept, no error.
    report.ReportDataConnectionEnd(1, "");
    EXPECT_EQ(Pending(1), stored);

    // A server that answers 404 has not taken it.
    host->lineStates = {1};
    host->settings.SetUrlReporting(peer->Url("/gone"));
    try {
        report.ReportDataConnectionEnd(1, "");
        ADD_FAILURE() << "a 404 counted as sent";
    } catch (const CHttpTransferException& e) {
        EXPECT_EQ(e.GetError(), 1);
    }
    EXPECT_EQ(Pending(1), stored);

    host->settings.SetUrlReporting(peer->Url("/report"));
    report.ReportDataConnectionEnd(1, "");
    EXPECT_EQ(Pending(1), "");
    const auto lines = Received("/report/", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("||ipaddress=" + std::to_string(10u | 20u << 8 | 30u << 16 | 40u << 24)),
              std::string::npos);
}

// What a later connect finds kept for a line goes out signed as ours only
// when it has the form of an end line this program writes: anything else in
// its place is traced and dropped, and nothing goes out.
TEST_F(WireTest, AKeptValueThatIsNoEndLineIsDroppedUnsent)
{
    CReport report(&host->settings);
    PrepareTwoMinutes(report, 1);
    const std::string good = report.ComposeEndLine(1);
    CReport bare(&host->settings);
    bare.SetTarif(&tarif);
    bare.AddRate();
    bare.SetEndTime(0, kStart);
    for (const std::string& own : {good, bare.ComposeEndLine(0)})
        EXPECT_TRUE(CReport::IsStoredEndLine(own)) << own;

    const std::string marker = CReport::kBaseMarker;
    const size_t at = good.find(marker);
    ASSERT_NE(at, std::string::npos) << good;
    const std::string head = good.substr(0, at), tail = good.substr(at + marker.size());
    auto replaced = [&](const std::string& what, const std::string& with) {
        std::string s = good;
        return s.replace(s.find(what), what.size(), with);
    };
    const std::vector<std::pair<const char*, std::string>> damaged = {
        {"no marker", "tarifid=1||tarifname=x||free text"},
        {"two markers", good + marker},
        {"an item the program never writes", head + "evil=1||" + marker + tail},
        {"an item more at the end", good + "||evil=1"},
        {"lists out of order", head + marker + "cost=1434,||endtime=241226180200,||price=148,||pulse=60,"},
        {"text in a number", replaced("||channel=0||", "||channel=0x||")},
        {"a line break", replaced("Tarif Süd", "Tarif\nSüd")},
        {"a tab outside the tariff's texts", replaced("||device=", "||device=\t")},
        {"beyond any real line", replaced("Tarif Süd", std::string(70000, 'x'))},
    };
    host->lineStates = {1};
    const fs::path traceFile = m_root / "trace.txt";
    trace::Configure(true, traceFile.string());
    for (const auto& [name, value] : damaged) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CReport::IsStoredEndLine(value));
        host->settings.WriteUserString(CReport::PendingValueName(1), value);
        report.ReportDataConnectionEnd(1, "");
        EXPECT_EQ(Pending(1), "");
    }
    trace::Configure(false, "");
    EXPECT_NE(testsupport::ReadFile(traceFile).find("Reporting: Reporting_1 ist kein Endbericht und wird verworfen"),
              std::string::npos);

    // The program's own still goes out, and it alone.
    host->settings.WriteUserString(CReport::PendingValueName(1), good);
    report.ReportDataConnectionEnd(1, "");
    const auto lines = Received("/report/", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    EXPECT_EQ(Pending(1), "");
}

// The tariff's name as the tariff file can give it (a tab, a carriage
// return or a delete that its XML lets through) is still the program's own
// end line: kept for a line that is down, it goes out at the next connect.
TEST_F(WireTest, AKeptEndLineWithTheTariffNamesControlCharactersGoesOut)
{
    const std::string name = "Tarif\tSüd\r\x7f";
    tarif.SetName(name);
    CReport report(&host->settings);
    PrepareTwoMinutes(report, 1);
    host->lineStates = {0};
    report.SendConnectionData(1, 0);
    ASSERT_NE(Pending(1), "");

    host->lineStates = {1};
    report.ReportDataConnectionEnd(1, "");
    EXPECT_EQ(Pending(1), "");
    const auto lines = Received("/report/", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("||tarifname=" + name + "||"), std::string::npos) << lines[0];
}

// A connect while the end report of the last hang-up still waits for its
// server goes on without waiting and without sending that line again; the
// send gives up on its own and leaves the line for a later connect.
TEST_F(WireTest, AConnectDoesNotWaitForAnEndReportTheServerHolds)
{
    CReport report(&host->settings);
    ASSERT_NO_FATAL_FAILURE(SendTwoMinutesToAHeldServer(report));
    const std::string first = Pending(0);
    ASSERT_NE(first, "");

    // The next connect, with the server answering new requests.
    held.SetReply(testsupport::ScriptedHttpPeer::Response(200, "ok"));
    report.ResetLine(0);
    report.SetStartTime(0, kStart + COleDateTimeSpan(0, 1, 0, 0));
    const auto asked = std::chrono::steady_clock::now();
    report.ReportDataConnectionEnd(0, "");
    report.ReportDataConnectionStart(0);
    // The held report's time-out is 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_TRUE(report.EndReportUnderWay(0));
    EXPECT_EQ(held.Connections(), 2);
    const std::vector<std::string> requests = held.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].find("starttime%3D241226190000"), std::string::npos) << requests[1];
    EXPECT_EQ(Pending(0), first);

    held.Stop();
    report.WaitForSends();
    EXPECT_EQ(Pending(0), first);
}

// A late answer to an older end line of a line does not delete the newer
// one that replaced it meanwhile.
TEST_F(WireTest, ALateAnswerLeavesTheNewerEndLineStored)
{
    held.SetTrickle(testsupport::ScriptedHttpPeer::Response(200, "ok"), 300);
    CReport report(&host->settings);
    ASSERT_NO_FATAL_FAILURE(SendTwoMinutesToAHeldServer(report));

    report.SetStartTime(0, kStart + COleDateTimeSpan(0, 0, 5, 0));
    report.SetEndTime(0, kStart + COleDateTimeSpan(0, 0, 7, 0));
    report.SendConnectionData(0, 0);
    const std::string newer = Pending(0);
    EXPECT_NE(newer.find("endtime=241226180200,241226180700,"), std::string::npos) << newer;
    report.WaitForSends();
    EXPECT_EQ(Pending(0), newer);
}

// A hang-up while the end report of the one before still waits for its
// server (the connect between left it to its send): the newer end line takes
// the line's one registry value, and the older goes out after it once its
// own send has failed. Where the server does not take it then either, it is
// kept again, as nothing newer waits.
class EarlierEndLineTest : public WireTest, public testing::WithParamInterface<bool> {};

TEST_P(EarlierEndLineTest, GoesOutAfterTheNewerOrIsKeptAgain)
{
    const bool serverTakesIt = GetParam();
    CReport report(&host->settings);
    ASSERT_NO_FATAL_FAILURE(SendTwoMinutesToAHeldServer(report));
    const std::string older = Pending(0);

    report.ResetLine(0);
    report.SetStartTime(0, kStart + COleDateTimeSpan(0, 1, 0, 0));
    report.ReportDataConnectionEnd(0, "");
    EXPECT_EQ(Pending(0), older);
    report.SetEndTime(0, kStart + COleDateTimeSpan(0, 1, 3, 0));
    if (serverTakesIt)
        host->settings.SetUrlReporting(peer->Url("/report"));
    else
        held.SetReply(testsupport::ScriptedHttpPeer::Response(200, "ok"));
    report.SendConnectionData(0, 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Pending(0).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Pending(0), "") << "the newer end line was not taken";

    held.Stop();
    report.WaitForSends();
    if (serverTakesIt) {
        const auto lines = Received("/report/", 2);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("endtime=241226190300,"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("endtime=241226180200,"), std::string::npos) << lines[1];
        EXPECT_EQ(Pending(0), "");
    } else {
        EXPECT_EQ(Pending(0), older);
    }
}

INSTANTIATE_TEST_SUITE_P(ServerTakesIt, EarlierEndLineTest, testing::Bool());

// Three connections end while the server holds the first two end reports;
// it answers the third and, once it has let go of the held ones, takes the
// two again: every connection's end reaches it exactly once more.
TEST_F(WireTest, ThreeHangUpsAgainstAHeldServerLoseNoEndLine)
{
    CReport report(&host->settings);
    ASSERT_NO_FATAL_FAILURE(SendTwoMinutesToAHeldServer(report));
    const auto connection = [&](int hour, int minutes) {
        report.ResetLine(0);
        report.SetStartTime(0, kStart + COleDateTimeSpan(0, hour, 0, 0));
        report.ReportDataConnectionEnd(0, "");
        report.SetEndTime(0, kStart + COleDateTimeSpan(0, hour, minutes, 0));
        report.SendConnectionData(0, 1);
    };
    connection(1, 3);
    ASSERT_TRUE(HeldRequests(2));
    held.SetReply(testsupport::ScriptedHttpPeer::Response(200, "ok"));
    connection(2, 4);
    ASSERT_TRUE(HeldRequests(3));
    held.ReleaseHeld();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (held.Requests().size() < 5 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    report.WaitForSends();

    // Each end line once while held, and the ones it let go once more.
    std::map<std::string, int> sent;
    for (const std::string& request : held.Requests()) {
        for (const char* end : {"241226180200", "241226190300", "241226200400"}) {
            if (request.find(std::string("endtime%3D") + end) != std::string::npos)
                ++sent[end];
        }
    }
    EXPECT_EQ(sent, (std::map<std::string, int>{{"241226180200", 2}, {"241226190300", 2}, {"241226200400", 1}}));
    EXPECT_EQ(Pending(0), "");
}

// The server refuses every end report of a run: each connection's end line
// is still owed when the program ends, and the next run, whose server takes
// reports again, delivers every one of them once.
TEST_F(WireTest, EveryUnsentEndLineOutlivesTheProgramAndGoesOutOnce)
{
    const auto connection = [&](CReport& report, int hour, int minutes) {
        report.ResetLine(0);
        report.SetStartTime(0, kStart + COleDateTimeSpan(0, hour, 0, 0));
        try {
            report.ReportDataConnectionEnd(0, "");
        } catch (const CHttpTransferException&) {
            // refused: kept for the next connect
        }
        report.SetEndTime(0, kStart + COleDateTimeSpan(0, hour, minutes, 0));
        report.SendConnectionData(0, 1);
        report.WaitForSends();
    };
    host->settings.SetUrlReporting(peer->Url("/gone"));
    {
        CReport report(&host->settings);
        Prepare(report);
        connection(report, 0, 2);
        connection(report, 1, 3);
        connection(report, 2, 4);
    }
    host->settings.SetUrlReporting(peer->Url("/report"));
    {
        CReport report(&host->settings);
        Prepare(report);
        connection(report, 3, 5);
    }
    std::map<std::string, int> sent;
    for (const std::string& line : Received("/report/", 4)) {
        for (const char* end : {"241226180200", "241226190300", "241226200400", "241226210500"}) {
            if (line.find(std::string("endtime=") + end + ",") != std::string::npos)
                ++sent[end];
        }
    }
    EXPECT_EQ(sent, (std::map<std::string, int>{
                        {"241226180200", 1}, {"241226190300", 1}, {"241226200400", 1}, {"241226210500", 1}}));
    EXPECT_EQ(Pending(0), "");
    EXPECT_FALSE(host->settings.ReadUserString(CReport::EarlierValueName(0)));
}

// An end line whose own send the server answers only after a newer one took
// its place, while an older one still waits that the server refuses: taken,
// it is owed no more, and no later run sends it again.
TEST_F(WireTest, AnEndLineTakenLateIsNotSentAgainByTheNextRun)
{
    const auto begin = [&](CReport& report, int hour) {
        report.ResetLine(0);
        report.SetStartTime(0, kStart + COleDateTimeSpan(0, hour, 0, 0));
    };
    const auto end = [&](CReport& report, int hour, int minutes) {
        report.SetEndTime(0, kStart + COleDateTimeSpan(0, hour, minutes, 0));
        report.SendConnectionData(0, 1);
    };
    held.SetTrickle(testsupport::ScriptedHttpPeer::Response(200, "ok"), 500);
    {
        CReport report(&host->settings);
        KeepAnEndLineTheNextConnectCannotDeliver(report);
        begin(report, 1);
        // That connection's end goes to a server that answers late.
        held.SetReply("", /*holdOpen=*/true);
        host->settings.SetUrlReporting(peer->Url("/held"));
        end(report, 1, 3);
        ASSERT_TRUE(HeldRequests(1));
        // The next one ends meanwhile and is refused.
        host->settings.SetUrlReporting(peer->Url("/gone"));
        begin(report, 2);
        report.ReportDataConnectionEnd(0, "");
        end(report, 2, 4);
        report.WaitForSends();
        // The connect after it delivers that one.
        host->settings.SetUrlReporting(peer->Url("/report"));
        begin(report, 3);
        report.ReportDataConnectionEnd(0, "");
    }
    {
        CReport report(&host->settings);
        Prepare(report);
        begin(report, 4);
        report.ReportDataConnectionEnd(0, "");
        end(report, 4, 5);
        report.WaitForSends();
    }
    std::map<std::string, int> sent;
    for (const std::string& line : Received("/report/", 3)) {
        for (const char* ended : {"241226180200", "241226190300", "241226200400", "241226220500"}) {
            if (line.find(std::string("endtime=") + ended + ",") != std::string::npos)
                ++sent[ended];
        }
    }
    EXPECT_EQ(sent, (std::map<std::string, int>{{"241226180200", 1}, {"241226200400", 1}, {"241226220500", 1}}));
    EXPECT_EQ(Pending(0), "");
}

// A kept end line that the next connect could not deliver either, replaced
// when that connection drops too: it goes out after a later end line the
// server takes, with the base line of that moment.
TEST_F(WireTest, AnEndLineReplacedWhileTheLineIsDownGoesOutLater)
{
    CReport report(&host->settings);
    KeepAnEndLineTheNextConnectCannotDeliver(report);
    const auto connection = [&](int hour, int minutes, int state) {
        report.ResetLine(0);
        report.SetStartTime(0, kStart + COleDateTimeSpan(0, hour, 0, 0));
        report.SetEndTime(0, kStart + COleDateTimeSpan(0, hour, minutes, 0));
        host->lineStates = {state};
        report.SendConnectionData(0, state);
    };
    connection(1, 3, 0);

    host->lineStates = {1};
    host->settings.SetUrlReporting(peer->Url("/report"));
    DialUpAdapters({"10.20.30.41"});
    report.ReportDataConnectionEnd(0, "");
    connection(2, 4, 1);
    report.WaitForSends();
    const auto lines = Received("/report/", 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("endtime=241226190300,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("endtime=241226200400,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("endtime=241226180200,"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("||ipaddress=" + std::to_string(10u | 20u << 8 | 30u << 16 | 41u << 24)),
              std::string::npos)
        << lines[2];
    EXPECT_EQ(Pending(0), "");
}

TEST_F(WireTest, ReportingSwitchedOffSendsAndStoresNothing)
{
    host->settings.SetReportingSend("OFF");
    CReport report(&host->settings);
    Prepare(report);
    report.SetStartTime(0, COleDateTime(2026, 12, 24, 18, 0, 0));
    report.ReportDataConnectionStart(0);
    report.SendConnectionData(0, 0);
    EXPECT_TRUE(Received("/report/").empty());
    EXPECT_EQ(Pending(0), "");
}

TEST_F(WireTest, RecommendationsGoOutOnceWithTheirCodes)
{
    HoldTheRequestsTimeOuts();
    QueueRecommendation(&host->settings, "Jörg Müller", "joerg@example.de", "Anna", "anna@example.de");
    QueueRecommendation(&host->settings, "Jörg Müller", "joerg@example.de", "Fail", "fail@example.de");
    QueueRecommendation(&host->settings, "Jörg Müller", "joerg@example.de", "Bert", "bert@example.de");

    EXPECT_FALSE(SendQueuedRecommendations(&host->settings));
    EXPECT_FALSE(SendQueuedRecommendations(&host->settings));

    const std::string log = AccessLogWith("RecipientName=Fail&", 2);
    const auto count = [&](const std::string& what) { return Occurrences(log, what); };
    // Anna was told once; the failing one is retried; Bert waits behind it.
    EXPECT_EQ(count("RecipientName=Anna&"), 1u);
    EXPECT_EQ(count("RecipientName=Fail&"), 2u);
    EXPECT_EQ(count("RecipientName=Bert&"), 0u);
    const std::string code = RecommendationValCode(&host->settings, "Jörg Müller", "joerg@example.de");
    ASSERT_FALSE(code.empty());
    EXPECT_NE(log.find("GET /recommend?SenderName=J%F6rg%20M%FCller&SenderEmail=joerg%40example%2Ede&"
                       "RecipientName=Anna&RecipientEmail=anna%40example%2Ede&SenderValCode=" + code + "&"),
              std::string::npos)
        << log;
    CRegistry registry;
    EXPECT_EQ(registry.GetDword(CSettings::UserKey(), "RecommendationCount", 0), 2u);
    EXPECT_EQ(registry.GetString(CSettings::UserKey(), "recipientName1", ""), "Fail");
    EXPECT_EQ(registry.GetString(CSettings::UserKey(), "recipientName2", ""), "Bert");

    registry.WriteString(CSettings::UserKey(), "recipientName1", "Carl");
    EXPECT_TRUE(SendQueuedRecommendations(&host->settings));
    EXPECT_EQ(registry.GetDword(CSettings::UserKey(), "RecommendationCount", 9), 0u);
    EXPECT_EQ(count("RecipientName=Anna&"), 1u);
}

// A queue damaged in the user's hive: an entry with a field missing (the
// panel queues none) is dropped unsent; a count far beyond any queue empties
// it unsent (entries sent long ago stay in the registry) and the next
// recommendation starts it anew.
TEST_F(WireTest, DamagedRecommendationQueueSendsOnlyWhatTheUserQueued)
{
    HoldTheRequestsTimeOuts();
    CRegistry registry;
    const std::string key = CSettings::UserKey();
    QueueRecommendation(&host->settings, "Jörg", "joerg@example.de", "Anna", "anna@example.de");
    registry.WriteString(key, "senderName2", "Jörg");
    registry.WriteString(key, "recipientEmail2", "nobody@example.de");
    registry.WriteDword(key, "RecommendationCount", 2);
    QueueRecommendation(&host->settings, "Jörg", "joerg@example.de", "Fail", "fail@example.de");

    const fs::path traceFile = m_root / "trace.txt";
    trace::Configure(true, traceFile.string());
    EXPECT_FALSE(SendQueuedRecommendations(&host->settings));
    // Only the failed one stays queued.
    EXPECT_EQ(registry.GetDword(key, "RecommendationCount", 0), 1u);
    EXPECT_EQ(registry.GetString(key, "recipientName1", ""), "Fail");

    registry.WriteDword(key, "RecommendationCount", 0x7fffffff);
    EXPECT_FALSE(SendQueuedRecommendations(&host->settings));
    EXPECT_EQ(registry.GetDword(key, "RecommendationCount", 9), 0u);

    registry.WriteDword(key, "RecommendationCount", 0xffffffff);
    QueueRecommendation(&host->settings, "Jörg", "joerg@example.de", "Bert", "bert@example.de");
    EXPECT_EQ(registry.GetDword(key, "RecommendationCount", 0), 1u);
    EXPECT_TRUE(SendQueuedRecommendations(&host->settings));
    trace::Configure(false, "");

    const std::string trace = testsupport::ReadFile(traceFile);
    for (const char* line : {"| 1 incomplete entries dropped unsent", "| RecommendationCount 2147483647 is damaged",
                             "| RecommendationCount 4294967295 is damaged"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    const std::string log = AccessLogWith("RecipientName=Bert&", 1);
    const auto count = [&](const std::string& what) { return Occurrences(log, what); };
    EXPECT_EQ(count("RecipientName=Anna&"), 1u) << log;
    EXPECT_EQ(count("RecipientName=Fail&"), 1u) << log;
    EXPECT_EQ(count("RecipientName=Bert&"), 1u) << log;
    EXPECT_EQ(count("nobody%40example"), 0u) << log;
}

class ReportCostTest : public settingstest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tarif.SetPrice(1.48f);
        tarif.SetDialInFee(9.9f);
        tarif.SetPulse(60);
    }
    CSettings settings;
    CTarif tarif;
};

TEST_F(ReportCostTest, StartedIntervalsAreBilledInFull)
{
    CReport report(&settings);
    report.SetTarif(&tarif);
    report.AddRate();
    const double c = 1.48f;
    EXPECT_NEAR(report.GetIntervalCost(0, 125), 9.9f + 3 * c, 1e-6);
    EXPECT_NEAR(report.GetIntervalCost(0, 120), 9.9f + 2 * c, 1e-6);
    EXPECT_DOUBLE_EQ(report.GetIntervalCost(1, 120), 0);
    EXPECT_DOUBLE_EQ(report.GetIntervalCost(0, -1), 0);
    tarif.SetPrice(0);
    report.AddRate();
    EXPECT_DOUBLE_EQ(report.GetIntervalCost(1, 300), 0);
    report.UpdateFirstRate();
    EXPECT_NEAR(report.GetIntervalCost(0, 300), 9.9f, 1e-6);
}

TEST_F(ReportCostTest, EndWithoutStartIsRecordedWithoutCost)
{
    CReport report(&settings);
    report.SetTarif(&tarif);
    report.AddRate();
    report.SetEndTime(0, COleDateTime(2026, 12, 24, 18, 0, 0));
    EXPECT_EQ(report.Ends(0).size(), 1u);
    EXPECT_TRUE(report.Durations(0).empty());
    EXPECT_NE(report.ComposeEndLine(0).find("ntpsync=0||||<|;-)|>endtime=241226180000,||||price=148,||pulse=60,"),
              std::string::npos)
        << report.ComposeEndLine(0);
}

TEST_F(ReportCostTest, DriftedTimesAreMovedToTheConnectionStart)
{
    CReport report(&settings);
    report.SetTarif(&tarif);
    report.AddRate();
    const COleDateTime t(2026, 12, 24, 18, 0, 0);
    report.SetStartTime(0, t + COleDateTimeSpan(0, 0, 0, 30));
    EXPECT_EQ(report.AdjustTimes(0, t), 0);
    EXPECT_EQ(report.Starts(0)[0], t + COleDateTimeSpan(0, 0, 0, 30));

    report.SetStartTime(1, t + COleDateTimeSpan(0, 1, 0, 0));
    EXPECT_EQ(report.AdjustTimes(1, t), 1);
    EXPECT_EQ(report.Starts(1)[0], t);
    report.SetEndTime(1, t + COleDateTimeSpan(0, 2, 0, 0));
    EXPECT_EQ(report.AdjustTimes(1, t), 2);
    EXPECT_EQ(report.Ends(1)[0], t + COleDateTimeSpan(0, 0, 0, 5));
    report.RecalculateLine(1);
    EXPECT_EQ(report.Durations(1)[0], 5);

    report.AdjustTimeChanged(1, COleDateTimeSpan(0, 0, 0, 3600));
    EXPECT_EQ(report.Starts(1)[0], t + COleDateTimeSpan(0, 1, 0, 0));
    EXPECT_EQ(report.Durations(1)[0], 5);
}

}  // namespace

// Summer time ends at 03:00 on 25 October (the clock goes back to 02:00) and
// begins at 02:00 on 29 March (on to 03:00). Each line is up for 90 s; in
// the rows with a shift the clock is set on by two minutes a minute in, which
// moves the start's local time across the switch. The local times' own
// difference is an hour off in every row.
TEST_F(ReportCostTest, DurationsAcrossSummerTimeAreTheSecondsTheLineWasUp)
{
    struct Case {
        int month, day, hour, minute, isDst, shiftSeconds;
        const char* starttime;
        const char* endtime;
    };
    const Case cases[] = {
        {10, 25, 2, 59, 1, 0, "251026025900", "251026020030"},
        {3, 29, 1, 59, 0, 0, "290326015900", "290326030030"},
        // 02:58 summer time, shifted to 02:00 winter time.
        {10, 25, 2, 58, 1, 120, "251026020000", "251026020130"},
        // 01:58 winter time, shifted to 03:00 summer time.
        {3, 29, 1, 58, 0, 120, "290326030000", "290326030130"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starttime);
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = c.month - 1;
        tm.tm_mday = c.day;
        tm.tm_hour = c.hour;
        tm.tm_min = c.minute;
        tm.tm_isdst = c.isDst;
        platform::clock::Pin(platform::clock::WallClock::from_time_t(std::mktime(&tm)));
        CReport report(&settings);
        report.SetTarif(&tarif);
        report.AddRate();
        report.SetStartTime(0, COleDateTime::GetCurrentTime());
        platform::clock::Advance(std::chrono::seconds(60));
        if (c.shiftSeconds) {
            ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::Now() + std::chrono::seconds(c.shiftSeconds)));
            report.AdjustTimeChanged(0, COleDateTimeSpan(0, 0, 0, c.shiftSeconds));
        }
        platform::clock::Advance(std::chrono::seconds(30));
        report.SetEndTime(0, COleDateTime::GetCurrentTime());
        ASSERT_EQ(report.Durations(0).size(), 1u);
        EXPECT_EQ(report.Durations(0)[0], 90);
        // The fee and two started minutes at 1.48 Ct.
        EXPECT_NEAR(report.Costs(0)[0], 9.9f + 2 * 1.48f, 1e-6);
        const std::string end = report.ComposeEndLine(0);
        EXPECT_NE(end.find(std::string("starttime=") + c.starttime + "||"), std::string::npos) << end;
        EXPECT_NE(end.find("duration=90,||"), std::string::npos) << end;
        EXPECT_NE(end.find(std::string("endtime=") + c.endtime + ",||cost=1286,||"), std::string::npos) << end;
        report.RecalculateLine(0);
        EXPECT_EQ(report.Durations(0)[0], 90);
    }
    platform::clock::Unpin();
}
