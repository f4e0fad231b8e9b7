/*
 * Checks CServerInfo from two sides: how it turns a scrambled XML file into settings, and how it
 * fetches, installs and falls back on that file. ReadServerInfo fills a CSettings from a path,
 * while UpdateServerInfo works on a fake host and a peer that serves files and logs the requests.
 * Results are read from host->settings, from the files in the data folder and from the peer's log.
 * Some dates are read back through a new CSettings object, so they have to be stored outside the
 * object that set them.
 */
#include "online/ServerInfo.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/SystemTime.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/tariff/TariffTestSupport.h"

namespace fs = std::filesystem;
using onlinetest::OnlineMachineTest;
using onlinetest::Scrambled;

namespace {

std::string Fixture() { return testsupport::ReadFile(fs::path(FIXTURES_DIR) / "online" / "msg-all.xml"); }

// Takes just the child elements: the declaration and the root element are added here, and then the
// whole text is scrambled.
std::string MessageFile(const std::string& body)
{
    return Scrambled("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vorlando>\n" + body + "</vorlando>\n");
}

class ServerInfoTest : public OnlineMachineTest {
protected:
    // Overwrites one scratch file and reads it with a new CServerInfo over the shared
    // host->settings. What one call stores is still there at the next, which
    // BrokenFileStoresNothing relies on.
    bool Read(const std::string& bytes)
    {
        const fs::path file = m_root / "ServerInfo.test";
        testsupport::WriteFile(file, bytes);
        CServerInfo info(&host->settings);
        bool ok = info.ReadServerInfo(file.string());
        // The banner date is asked of the reader, not of the settings, so it has to be copied out
        // before info goes out of scope. That happens after a failed read too.
        m_bannerDate = info.GetServerBannerDate();
        return ok;
    }
    std::string m_bannerDate;
};

TEST_F(ServerInfoTest, EveryValueOfTheFileReachesTheSettings)
{
    ASSERT_TRUE(Read(Scrambled(Fixture())));
    CSettings& s = host->settings;
    // Row numbers in a failure count from 0, so row 7 is the address at banner index 0.
    const std::pair<std::string, std::string> texts[] = {
        {s.GetDailyTip(), "Surfen Sie günstig & schnell: Tarife für Nachtschwärmer"},
        {s.GetTarifUpdateTip(), "Neue Tarife: jetzt\nladen!"},
        {s.GetUrlRecommendation(), "https://empfehlung.example/send"},
        {s.GetUrlOfDay(), "https://www.example/tag?a=1&b=2"},
        {s.GetPreinitDefaultUrl(), "https://banner.example/default.gif"},
        {s.GetPreinitDefaultHash(), "0123456789abcdef0123456789abcdef"},
        {s.GetPreinitDefaultDate(), "2026-10-01"},
        {s.GetPreinitActualUrl(0), "https://banner.example/a0.gif"},
        {s.GetPreinitActualHash(0), std::string(32, 'a')},
        {s.GetPreinitActualDate(0), "2026-10-02"},
        {s.GetPreinitActualDueDate(0), "2026-12-31"},
        {s.GetPreinitActualUrl(1), ""},
        {s.GetPreinitActualHash(1), ""},
        {s.GetPreinitActualUrl(2), ""},
        {s.GetPreinitActualHash(2), std::string(32, 'b')},
        {s.GetUrlTarifeUpdate(), "https://tarife.example/tarif.dat"},
        {s.GetUrlDialer(), "https://dialer.example/setup.exe"},
        {s.GetUrlAutoUpdate(), "https://update.example/kelpover.xml"},
        {s.GetUrlReporting(), "https://report.example/r/"},
        {s.GetUrlBanner(), "https://banner.example/rechnung.gif"},
        {s.GetUrlProviderCheck(), "http://check.example/pc"},
        {s.GetUrlTarifMirror(), "http://mirror.example/tarif.dat"},
        {s.GetTarifDate(), "2026-12-01 08:15:00 neu"},
        {s.GetDialerDate(), "2026-11-30"},
        {m_bannerDate, "2026-12-02"},
        {s.GetActivePreinitModulo(), "2"},
        {s.GetReportingSend(), "OFF"},
    };
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(texts[i].first, texts[i].second) << "row " << i;
    EXPECT_EQ(s.GetPreinitActualUrl(99999999), "") << "an absurd banner index is dropped";
    EXPECT_EQ(s.GetTariffThreshold(), 7);
    EXPECT_EQ(s.GetIdleSurveyThreshold(), 30);
    EXPECT_EQ(s.GetFreeTariffUpdateThreshold(), 0);
    // The active index may name an incomplete banner: in the table above, index 2 has a hash but
    // an empty address.
    EXPECT_EQ(s.GetActivePreinitIndex(), 2);
    EXPECT_EQ(s.GetActivePreinitTimeout(), 30);
    EXPECT_TRUE(s.GetTracking());
}

TEST_F(ServerInfoTest, SmallRulesOfTheVocabulary)
{
    struct Case {
        const char* what;
        std::string body;
        std::function<bool(CSettings&)> holds;
    };
    // In the second row the date without a typ inherits "tarif" and overwrites the "x" stored just
    // before. In the entity row the parser delivers the value in pieces: &amp; becomes "&" and
    // &#50; is the character "2", so the parts have to be put together as "a=1&b=2".
    const Case cases[] = {
        {"\"JA\" switches tracking off", "<tracking typ=\"id\">JA</tracking>", [](CSettings& s) { return !s.GetTracking(); }},
        {"an element without typ takes the last one", "<date typ=\"tarif\">x</date><date>2026-12-24 10:00:00</date>",
         [](CSettings& s) { return s.GetTarifDate() == "2026-12-24 10:00:00"; }},
        {"an index without items stores -1", "<index typ=\"ActiveActualPreIntro\">timeout=5</index>",
         [](CSettings& s) { return s.GetActivePreinitIndex() == -1 && s.GetActivePreinitTimeout() == 5; }},
        {"an index far below 0 stores -1", "<index typ=\"ActiveActualPreIntro\">ActualPreIntro_-99999999999</index>",
         [](CSettings& s) { return s.GetActivePreinitIndex() == -1; }},
        {"recommendations go out over https only", "<url typ=\"Recommendation\">http://e.example/send</url>",
         [](CSettings& s) { return s.GetUrlRecommendation() == "https://e.example/send"; }},
        {"a plain scheme in capitals is made secure too", "<url typ=\"reporting\">HTTP://r.example/r/</url>",
         [](CSettings& s) { return s.GetUrlReporting() == "https://r.example/r/"; }},
        {"a value cut by entities is joined", "<url typ=\"tarif\">https://t.example/?a=1&amp;b=&#50;</url>",
         [](CSettings& s) { return s.GetUrlTarifeUpdate() == "https://t.example/?a=1&b=2"; }},
        {"launched addresses must be plain web addresses",
         "<url typ=\"urlofday\">-https://x.example/</url><url typ=\"autoupdate\">https://a b.example/</url>"
         "<url typ=\"Recommendation\">file:///etc/passwd</url><url typ=\"dialer\">javascript:alert(1)</url>",
         [](CSettings& s) {
             // A refused address does not make the read fail. The address of the day then still
             // reads as a default, while the other three are empty.
             return s.GetUrlOfDay() == "http://www.xaldo.de/" && s.GetUrlAutoUpdate().empty() &&
                    s.GetUrlRecommendation().empty() && s.GetUrlDialer().empty();
         }},
    };
    for (const Case& c : cases) {
        // A new settings object for each case keeps the predicate from looking at one that an
        // earlier case has filled.
        CSettings fresh;
        const fs::path file = m_root / "case.xml";
        testsupport::WriteFile(file, MessageFile(c.body));
        ASSERT_TRUE(CServerInfo(&fresh).ReadServerInfo(file.string())) << c.what;
        EXPECT_TRUE(c.holds(fresh)) << c.what;
    }
}

TEST_F(ServerInfoTest, TheMessageFileIsNeverFetchedInTheClear)
{
    // The served file is a good one, so if it were fetched its address would show up in the
    // settings. That makes the last check below meaningful beside the empty request log.
    Serve("msg/msg-3.2.xml", MessageFile("<url typ=\"autoupdate\">https://elsewhere.example/update</url>"));
    WriteConfig("[RAS]\nEntryName=Test Entry\n[Version]\npartnerID=4711\n[URLS]\nmsgURL=" + peer->PlainUrl("/msg") +
                "\n");
    // The host is built again after the configuration is written, so that its settings start with
    // the plain msgURL in place.
    host = std::make_unique<onlinetest::FakeOnlineHost>();
    EXPECT_FALSE(CServerInfo().UpdateServerInfo(host.get(), true, false));
    EXPECT_TRUE(Requested("/msg/msg-3.2.xml").empty()) << peer->AccessLog();
    EXPECT_NE(host->settings.GetUrlAutoUpdate(), "https://elsewhere.example/update");
}

TEST_F(ServerInfoTest, BrokenFileStoresNothing)
{
    // A good file is read first, so that there are values which a broken one could damage.
    ASSERT_TRUE(Read(Scrambled(Fixture())));
    const std::string plain = Fixture();
    EXPECT_FALSE(Read(Scrambled(plain.substr(0, plain.size() - 40)))) << "cut off before the root ends";
    // The url element is complete and the defect comes after it, in the root's end tag. A reader
    // that stored values while still parsing would leave other.example in the settings; they may
    // be handed over once the whole document has proved well formed.
    EXPECT_FALSE(Read(Scrambled("<vorlando><url typ=\"tarif\">https://other.example/</url></vorlando")));
    EXPECT_FALSE(CServerInfo(&host->settings).ReadServerInfo((m_root / "missing.dat").string()));
    EXPECT_EQ(host->settings.GetUrlTarifeUpdate(), "https://tarife.example/tarif.dat");
    EXPECT_EQ(host->settings.GetPreinitActualUrl(0), "https://banner.example/a0.gif");
}

TEST_F(ServerInfoTest, FreshFileIsInstalledAndTheBannerRenewedOncePerDate)
{
    const std::string bannerUrl = peer->Url("/banner/rechnung.gif");
    // The value J turns tracking on, unlike the JA in the rules above, and the banner request
    // further down depends on it.
    const std::string file = MessageFile("<url typ=\"banner\">" + bannerUrl + "</url><date typ=\"banner\">2026-12-02</date>"
                                         "<tracking typ=\"id\">J</tracking><tip typ=\"daily\">Hallo</tip>");
    Serve("msg/msg-3.2.xml", file);
    Serve("banner/rechnung.gif", "GIF89a-banner");
    // Older copies of both files are put in place, so the update has to replace files and not just
    // create them.
    testsupport::WriteFile(DataFile("ServerInfo.dat"), MessageFile("<tip typ=\"daily\">alt</tip>"));
    testsupport::WriteFile(DataFile("rechnung.gif"), "GIF89a-old");

    EXPECT_TRUE(CServerInfo().UpdateServerInfo(host.get(), true, true));
    EXPECT_EQ(testsupport::ReadFile(DataFile("ServerInfo.dat")), file);
    // ServerInfo.sic and banner.gif are interim names: after a good install neither may be left in
    // the data folder.
    EXPECT_FALSE(fs::exists(DataFile("ServerInfo.sic")));
    EXPECT_EQ(host->settings.GetDailyTip(), "Hallo");
    EXPECT_EQ(testsupport::ReadFile(DataFile("rechnung.gif")), "GIF89a-banner");
    EXPECT_FALSE(fs::exists(DataFile("banner.gif")));
    // A new settings object reads the date, so it must have been stored for later runs and not
    // just kept in host->settings.
    EXPECT_EQ(CSettings().GetBannerTime(), "2026-12-02");

    const auto msgRequests = Requested("/msg/msg-3.2.xml");
    ASSERT_EQ(msgRequests.size(), 1u);
    EXPECT_NE(msgRequests[0].find("/?partnerid=4711&"), std::string::npos) << msgRequests[0];
    EXPECT_NE(msgRequests[0].find("transfererror=0"), std::string::npos);
    const auto bannerRequests = Requested("/banner/rechnung.gif");
    ASSERT_EQ(bannerRequests.size(), 1u);
    EXPECT_NE(bannerRequests[0].find("?time="), std::string::npos) << "tracking adds the installation key";

    // The same banner date again: the message file is fetched, the banner not.
    EXPECT_TRUE(CServerInfo().UpdateServerInfo(host.get(), true, true));
    // The peer's log is not cleared between the two updates, so these are totals: two message
    // requests, but still the one banner request from the first round.
    EXPECT_EQ(Requested("/msg/msg-3.2.xml").size(), 2u);
    EXPECT_EQ(Requested("/banner/rechnung.gif").size(), 1u);
}

TEST_F(ServerInfoTest, FailedDownloadKeepsTheStoredFile)
{
    const std::string stored = MessageFile("<tip typ=\"daily\">gespeichert</tip><url typ=\"tarif\">https://alt.example/</url>");
    // The tip is complete and the address breaks off in the middle. Neither may be used, although
    // the tip alone could be read.
    const std::string plain = "<?xml version=\"1.0\"?><vorlando><tip typ=\"daily\">neu</tip><url typ=\"tarif\">https://neu";
    struct Case {
        const char* what;
        std::optional<std::string> served;
        // What the host reports about the line: 1 for up, 0 for down.
        std::vector<int> line;
    };
    const Case cases[] = {
        {"missing on the server", std::nullopt, {1}},
        {"truncated", Scrambled(plain), {1}},
        {"empty", std::string(), {1}},
        {"line down", MessageFile("<tip typ=\"daily\">neu</tip>"), {0}},
    };
    for (const Case& c : cases) {
        // Takes away what the round before served, so that a case without a file really finds
        // none.
        fs::remove(peer->Www() / "msg" / "msg-3.2.xml");
        if (c.served)
            Serve("msg/msg-3.2.xml", *c.served);
        testsupport::WriteFile(DataFile("ServerInfo.dat"), stored);
        // With the tip emptied, "gespeichert" can come back only by reading the stored file again.
        // So a failed download still loads the old values, although the call returns false.
        host->settings.SetDailyTip("");
        host->lineStates = c.line;
        EXPECT_FALSE(CServerInfo().UpdateServerInfo(host.get(), true, false)) << c.what;
        EXPECT_EQ(testsupport::ReadFile(DataFile("ServerInfo.dat")), stored) << c.what;
        EXPECT_EQ(host->settings.GetDailyTip(), "gespeichert") << c.what;
        EXPECT_EQ(host->settings.GetUrlTarifeUpdate(), "https://alt.example/") << c.what;
    }
    // Four cases less one: the request for the file missing on the server counts as well.
    EXPECT_EQ(Requested("/msg/msg-3.2.xml").size(), 3u) << "the line-down case sends nothing";
}

TEST_F(ServerInfoTest, StartUpReadsTheStoredFileFromDataOrProgramFolder)
{
    // At first the program folder holds the only copy. Once the data folder has one too, that copy
    // wins, as "geladen" below shows.
    testsupport::WriteFile(m_program / "ServerInfo.dat", MessageFile("<tip typ=\"daily\">mitgeliefert</tip>"));
    EXPECT_TRUE(CServerInfo().UpdateServerInfo(host.get(), false, true));
    EXPECT_EQ(host->settings.GetDailyTip(), "mitgeliefert");
    testsupport::WriteFile(DataFile("ServerInfo.dat"), MessageFile("<tip typ=\"daily\">geladen</tip>"));
    EXPECT_TRUE(CServerInfo().UpdateServerInfo(host.get(), false, true));
    EXPECT_EQ(host->settings.GetDailyTip(), "geladen");
    EXPECT_TRUE(peer->AccessLog().empty()) << "start-up reads, never downloads";
}

TEST_F(ServerInfoTest, MessageFileIsDueOnceADay)
{
    // The clock is pinned because the outcome depends on today's date, here 09.12.2026.
    tarifftest::PinLocal(2026, 12, 9, 15, 30, 0);
    struct Case {
        const char* stored;
        bool due;
    };
    // The stored text has to be today's date in the full dd.mm.yyyy form to count as done.
    // "9.12.2026" means the same day but lacks the leading zero, so the file is due.
    const Case cases[] = {
        {"09.12.2026", false}, {"08.12.2026", true}, {"", true},
        {"9.12.2026", true},   {"10.12.2026", true},  // a day ahead of the clock is due too
        {"31.02.2026", true},
    };
    for (const Case& c : cases) {
        CSettings().SetMessageOfDay(c.stored);
        EXPECT_EQ(CServerInfo().UpdateNecessary(), c.due) << c.stored;
        // UpdateNecessary is more than a question: when it answers true it stores today's date
        // itself, so asking again on the same day gives false. When it answers false the stored
        // text stays as it was.
        EXPECT_EQ(CSettings().GetMessageOfDay(), c.due ? "09.12.2026" : c.stored) << c.stored;
    }
}

}  // namespace
