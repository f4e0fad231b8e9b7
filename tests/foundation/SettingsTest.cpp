#include "foundation/Settings.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "platform/Registry.h"
#include "tests/foundation/SettingsTestFixture.h"

using namespace platform;

namespace {

const std::string kUserKey = "SOFTWARE\\Xaldo\\Vorlando";

class SettingsTest : public settingstest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        WriteConfig(settingstest::kMinimalConfig);
    }
    void Store(const char* name, const std::string& text)
    {
        registry::WriteString(HKEY_CURRENT_USER, kUserKey, name, text);
    }
};

}  // namespace

TEST_F(SettingsTest, EveryGetterAnswersItsDefaultOnAnEmptyRegistry)
{
    CSettings s;
    EXPECT_EQ(s.GetDefaultDFUDeviceName(), "DEFAULT");
    EXPECT_FALSE(s.GetLastReadSucceeded());
    EXPECT_EQ(s.GetDefaultDFUDeviceTyp(), "modem");
    EXPECT_EQ(s.GetDefaultDialString(), "");
    EXPECT_EQ(s.GetCurrentTarif(), "");
    EXPECT_EQ(s.GetCheckTarif(), "");
    EXPECT_EQ(s.GetCurrentDialer(), "");
    EXPECT_EQ(s.GetMessageOfDay(), "");
    EXPECT_EQ(s.GetDefaultConnection(), "");
    EXPECT_EQ(s.GetAutomatic(), "0");
    TarifFilter filter;
    filter.m_pulse1 = true;
    EXPECT_FALSE(s.GetFilter(filter));
    EXPECT_FALSE(filter.m_pulse1);
    EXPECT_EQ(s.GetFilterProvider(), "");
    EXPECT_EQ(s.GetNotInFilterProvider(), "");
    EXPECT_EQ(s.GetPOP3(), "0");
    EXPECT_EQ(s.GetSSLLogin(), 0);  // SSL not allowed by this configuration
    EXPECT_EQ(s.GetPOP3Postfach(), "");
    EXPECT_EQ(s.GetPOPSpeichern(), "");
    EXPECT_EQ(s.GetDefaultBit(), "");
    EXPECT_EQ(s.GetMaxDialAttempts(), 2);
    EXPECT_EQ(s.GetWaitingTimeForDialAttempts(), 1);
    EXPECT_EQ(s.GetBannerTime(), "");
    EXPECT_EQ(s.GetProviderCheck(), 0);
    EXPECT_EQ(s.GetRechnungsTyp(), "0");
    SettingsRect rect{1, 2, 3, 4};
    s.GetProviderGroesse(rect);
    EXPECT_EQ(rect, SettingsRect{});
    EXPECT_TRUE(s.GetShowQuickTestInfo());
    EXPECT_TRUE(s.GetProviderTyp());
    EXPECT_EQ(s.GetBalloonHelpTime(), 0);
    EXPECT_EQ(s.GetBalloonHelpRetries(), 0);
    EXPECT_FALSE(s.GetChannelBundling());
    EXPECT_FALSE(s.GetChannelBundlingTip());
    EXPECT_FALSE(s.HasChannelBundlingTip());
    COleDateTime date;
    EXPECT_FALSE(s.GetLastVorlandoSession(date));
    EXPECT_EQ(s.GetModemTimeout(), 5000);
    EXPECT_EQ(s.GetPreinitActual(3), "");
    EXPECT_EQ(s.GetPreinitDefault(), "");
    EXPECT_EQ(s.GetDownloadDate(false), "");
    EXPECT_EQ(s.GetConnCounter(), 0);
    EXPECT_EQ(s.GetUpdateFrequence(), "0");
    EXPECT_EQ(s.GetMsgFileName(), "msg-3.2.xml");
    EXPECT_EQ(s.GetConnectionWatch(), 3);
    EXPECT_EQ(s.GetRasEntryWatch(), 2);
    EXPECT_EQ(s.GetAutoStartWatch(), 1);
    EXPECT_EQ(s.GetExpertMode(), 0);
    EXPECT_EQ(s.GetKeyString(), s.GetConfig().GetKeyText());
    EXPECT_EQ(s.GetKeyString().size(), 514u);
}

TEST_F(SettingsTest, SettersSurviveARestart)
{
    const std::string longList(5000, '<');  // longer than the old 1024-character reads
    {
        CSettings s;
        s.SetDefaultDFUDeviceName("ISDN 1");
        s.SetDefaultDFUDeviceTyp("isdn");
        s.SetDefaultDialString("ATX3");
        s.SetCurrentTarif("01.02.2006");
        s.SetCheckTarif("02.02.2006");
        s.SetMessageOfDay("03.02.2006");
        s.SetDefaultConnection("id-1");
        s.SetAutomatic("1");
        TarifFilter f;
        f.m_noBasicFee = true;
        s.SetFilter(f);
        s.SetFilterProvider(longList);
        s.SetNotInFilterProvider("id-2<id-3");
        s.SetPOP3("2");
        s.SetSSLLogin(1);
        s.SetPOP3Postfach("user");
        s.SetPOPSpeichern("1");
        EXPECT_TRUE(s.SetDefaultBit("pass word"));
        s.SetMaxDialAttempts(5);
        s.SetWaitingTimeForDialAttempts(9);
        s.SetBannerTime("04.02.2006");
        s.SetProviderCheck(2);
        s.SetRechnungsTyp("3");
        s.SetProviderGroesse(SettingsRect{10, 20, 30, 40});
        s.SetShowQuickTestInfo(false);
        s.SetProviderTyp(false);
        s.SetBalloonHelpRetries(4);
        s.SetChannelBundling(true);
        s.SetChannelBundlingTip(true);
        s.SetValue("PreinitActual_2", "05.02.2006");
        s.SetValue("PreinitDefault", "06.02.2006");
    }
    CSettings s;
    EXPECT_EQ(s.GetDefaultDFUDeviceName(), "ISDN 1");
    EXPECT_TRUE(s.GetLastReadSucceeded());
    EXPECT_EQ(s.GetDefaultDFUDeviceTyp(), "isdn");
    EXPECT_EQ(s.GetDefaultDialString(), "ATX3");
    EXPECT_EQ(s.GetCurrentTarif(), "01.02.2006");
    EXPECT_EQ(s.GetCheckTarif(), "02.02.2006");
    EXPECT_EQ(s.GetMessageOfDay(), "03.02.2006");
    EXPECT_EQ(s.GetDefaultConnection(), "id-1");
    EXPECT_EQ(s.GetAutomatic(), "1");
    TarifFilter f;
    EXPECT_TRUE(s.GetFilter(f));
    EXPECT_TRUE(f.m_noBasicFee);
    EXPECT_FALSE(f.m_pulse1);
    EXPECT_EQ(s.GetFilterProvider(), longList);
    EXPECT_EQ(s.GetNotInFilterProvider(), "id-2<id-3");
    EXPECT_EQ(s.GetPOP3Postfach(), "user");
    EXPECT_EQ(s.GetPOPSpeichern(), "1");
    EXPECT_EQ(s.GetDefaultBit(), "pass word");
    EXPECT_EQ(s.GetMaxDialAttempts(), 5);
    EXPECT_EQ(s.GetWaitingTimeForDialAttempts(), 9);
    EXPECT_EQ(s.GetBannerTime(), "04.02.2006");
    EXPECT_EQ(s.GetProviderCheck(), 2);
    EXPECT_EQ(s.GetRechnungsTyp(), "3");
    SettingsRect rect;
    s.GetProviderGroesse(rect);
    EXPECT_EQ(rect, (SettingsRect{10, 20, 30, 40}));
    EXPECT_FALSE(s.GetShowQuickTestInfo());
    EXPECT_FALSE(s.GetProviderTyp());
    EXPECT_EQ(s.GetBalloonHelpRetries(), 4);
    EXPECT_TRUE(s.GetChannelBundling());
    EXPECT_TRUE(s.GetChannelBundlingTip());
    EXPECT_TRUE(s.HasChannelBundlingTip());
    EXPECT_EQ(s.GetPreinitActual(2), "05.02.2006");
    EXPECT_EQ(s.GetPreinitDefault(), "06.02.2006");

    std::string stored;
    registry::ReadString(HKEY_CURRENT_USER, kUserKey, "ProviderGroesse", stored);
    EXPECT_EQ(stored, "40,10,30,20");  // bottom, left, right, top
    registry::Value password;
    registry::ReadValue(HKEY_CURRENT_USER, kUserKey, "DefaultBit", password);
    EXPECT_EQ(password.type, REG_BINARY);
    EXPECT_EQ(password.data.find("pass"), std::string::npos);
}

TEST_F(SettingsTest, StoredTextsReadTheWayTheDialerExpects)
{
    CSettings s;
    Store("DefaultConnection", " ");
    EXPECT_EQ(s.GetDefaultConnection(), "");
    Store("MaxDialAttempts", "many");
    EXPECT_EQ(s.GetMaxDialAttempts(), 0);
    const std::pair<const char*, int> checks[] = {{"1", 1}, {"2", 2}, {"X", -1}, {"3", 0}, {"0", 0}, {"x", 0}};
    for (const auto& [text, mode] : checks) {
        Store("ProviderCheck", text);
        EXPECT_EQ(s.GetProviderCheck(), mode) << text;
    }
    Store("ProviderGroesse", "5,6");
    SettingsRect rect;
    s.GetProviderGroesse(rect);
    EXPECT_EQ(rect, (SettingsRect{6, 0, 0, 5}));
    Store("ShowQuickTestInfo", "yes");
    EXPECT_FALSE(s.GetShowQuickTestInfo());
    Store("ChannelBundling", "2");
    EXPECT_TRUE(s.GetChannelBundling());
}

TEST_F(SettingsTest, FilterTextKeepsItsCharacterOrder)
{
    CSettings s;
    Store("Filter", "101101");
    TarifFilter f;
    ASSERT_TRUE(s.GetFilter(f));
    EXPECT_TRUE(f.m_onlyRegistration);   // flag 3
    EXPECT_FALSE(f.m_onlyUsable);        // flag 2
    EXPECT_TRUE(f.m_noDialInFee);        // flag 4
    EXPECT_TRUE(f.m_noBasicFee);         // flag 5
    EXPECT_FALSE(f.m_pulse1);            // flag 0
    EXPECT_TRUE(f.m_pulse60);            // flag 1
    s.SetFilter(f);
    std::string stored;
    registry::ReadString(HKEY_CURRENT_USER, kUserKey, "Filter", stored);
    EXPECT_EQ(stored, "101101");

    Store("Filter", "00001");
    ASSERT_TRUE(s.GetFilter(f));
    EXPECT_TRUE(f.m_pulse1);
    EXPECT_FALSE(f.m_pulse60);

    // Too short to be a filter: read as none instead of failing the caller.
    Store("Filter", "1111");
    EXPECT_FALSE(s.GetFilter(f));
    EXPECT_FALSE(f.m_onlyRegistration || f.m_onlyUsable || f.m_noDialInFee || f.m_noBasicFee);
}

TEST_F(SettingsTest, MailboxModesFollowTheConfiguration)
{
    Store("POP3", "2");
    Store("SSLLogin", "0");
    {
        CSettings s;  // popEnabled 0
        EXPECT_EQ(s.GetPOP3(), "0");
        EXPECT_EQ(s.GetSSLLogin(), 0);
    }
    WriteConfig("[RAS]\nEntryName=x\n[POP]\npopEnabled=1\npopSSLEnabled=1\nmailRequestEnabled=0\n");
    {
        CSettings s;
        EXPECT_EQ(s.GetPOP3(), "1");  // web-mail requests not allowed
        EXPECT_EQ(s.GetSSLLogin(), 0);
        Store("SSLLogin", "1");
        EXPECT_EQ(s.GetSSLLogin(), 1);
    }
    WriteConfig("[RAS]\nEntryName=x\n[POP]\npopEnabled=1\nmailRequestEnabled=1\n");
    CSettings s;
    EXPECT_EQ(s.GetPOP3(), "2");
}

TEST_F(SettingsTest, RefusedPasswordKeepsTheStoredOne)
{
    CSettings s;
    ASSERT_TRUE(s.SetDefaultBit("first"));
    EXPECT_FALSE(s.SetDefaultBit(std::string(51, 'x')));
    EXPECT_EQ(s.GetDefaultBit(), "first");
}

TEST_F(SettingsTest, MessageFileValuesLiveForTheObject)
{
    CSettings s;
    EXPECT_EQ(s.GetReportingSend(), "ON");
    EXPECT_FALSE(s.GetTracking());
    EXPECT_EQ(s.GetTariffThreshold(), 14);
    EXPECT_EQ(s.GetIdleSurveyThreshold(), 60);
    EXPECT_EQ(s.GetFreeTariffUpdateThreshold(), 21);
    EXPECT_EQ(s.GetUrlOfDay().rfind("http", 0), 0u);
    EXPECT_EQ(s.GetActivePreinitIndex(), -1);
    EXPECT_EQ(s.GetActivePreinitTimeout(), 200);

    s.SetUrlTarifeUpdate("http://t.test/data/tarif-2.3.xml?x=1");
    s.SetUrlDialer("http://d.test/");
    s.SetUrlAutoUpdate("http://a.test/update/");
    s.SetUrlReporting("http://r.test/report");
    s.SetUrlBanner("HTTPS://b.test/");
    s.SetUrlTarifMirror("http://m.test/");
    EXPECT_EQ(s.GetUrlTarifeUpdate(), "https://t.test/data/tarif-3.2.xml");
    EXPECT_EQ(s.GetUrlDialer(), "https://d.test/");
    EXPECT_EQ(s.GetUrlAutoUpdate(), "https://a.test/update");
    EXPECT_EQ(s.GetUrlReporting(), "https://r.test/report/");
    EXPECT_EQ(s.GetUrlReporting(), "https://r.test/report/");
    EXPECT_EQ(s.GetUrlBanner(), "HTTPS://b.test/");
    EXPECT_EQ(s.GetUrlTarifMirror(), "http://m.test/");
    s.SetUrlTarifeUpdate("https://t.test/tarif-3.2.xml");
    EXPECT_EQ(s.GetUrlTarifeUpdate(), "https://t.test/tarif-3.2.xml");

    s.SetPreinitDefaultUrl("https://p.test/d.zip");
    s.SetPreinitActualUrl(2, "https://p.test/2.zip");
    s.SetPreinitActualHash(2, "abc");
    s.SetPreinitActualDueDate(0, "01.01.2007");
    s.SetActivePreinitIndex(2);
    s.SetActivePreinitTimeout("350");
    EXPECT_EQ(s.GetPreinitActualUrl(2), "https://p.test/2.zip");
    EXPECT_EQ(s.GetPreinitActualHash(2), "abc");
    EXPECT_EQ(s.GetPreinitActualDueDate(0), "01.01.2007");
    EXPECT_EQ(s.GetPreinitActualUrl(1), "");
    EXPECT_EQ(s.GetPreinitActualUrl(9), "");
    EXPECT_EQ(s.GetActivePreinitTimeout(), 350);
    s.ClearPreinitValues();
    EXPECT_EQ(s.GetPreinitDefaultUrl(), "");
    EXPECT_EQ(s.GetPreinitActualUrl(2), "");
    EXPECT_EQ(s.GetActivePreinitIndex(), -1);
    EXPECT_EQ(s.GetActivePreinitTimeout(), 200);
}

TEST_F(SettingsTest, FallbackTariffComesFromTheProgramsSecrets)
{
    CSettings s;
    const FallbackTarifValues& t = s.GetDefaultTarifValues();
    EXPECT_EQ(t.id, "id-10034");
    EXPECT_EQ(t.phoneNumber, "2429597");
    EXPECT_FLOAT_EQ(t.price, 1.48f);
    const auto secrets = settingstest::SourceSecrets();
    EXPECT_EQ(t.name, ReadSecret(secrets, "FallbackTarif", "Name"));
    EXPECT_EQ(t.userName, ReadSecret(secrets, "FallbackTarif", "Login"));
    EXPECT_EQ(t.userName.size(), 3u);
    EXPECT_EQ(t.password, t.userName);
}

TEST_F(SettingsTest, AutostartWhitelistIsReplacedByAutorunDat)
{
    {
        CSettings s;
        EXPECT_EQ(s.GetAutostartWhitelist().size(), 12u);
        EXPECT_TRUE(s.IsAutostartWhitelisted("CTFMON.EXE"));
        EXPECT_TRUE(s.IsAutostartWhitelisted("Vorlando"));
        EXPECT_FALSE(s.IsAutostartWhitelisted("vorlando"));
    }
    testsupport::WriteFile(m_program / "autorun.dat", "\r\n  \tMy Tool \r\n\n");
    {
        CSettings s;
        EXPECT_EQ(s.GetAutostartWhitelist(), std::vector<std::string>{"My Tool"});
        EXPECT_FALSE(s.IsAutostartWhitelisted("Vorlando"));
    }
    testsupport::WriteFile(m_program / "autorun.dat", "\n \n\t\n");
    CSettings s;
    EXPECT_TRUE(s.GetAutostartWhitelist().empty());
}

TEST_F(SettingsTest, ConnectionIdsCountAcrossObjects)
{
    Store("ConnCounter", "7");
    {
        CSettings s;
        EXPECT_EQ(s.GetChannelConnId(0), 7);
        s.AssignConnId(0);
        EXPECT_EQ(s.GetChannelConnId(0), 7);
        EXPECT_EQ(s.GetConnCounter(), 8);
        s.AssignConnId(1);
        EXPECT_EQ(s.GetChannelConnId(1), 8);
        EXPECT_EQ(s.GetChannelConnId(2), 0);
    }
    CSettings s;
    EXPECT_EQ(s.GetConnCounter(), 9);
}

// A count damaged in the hive: the last id is used, then the count starts
// again; one below 0 counts from 0.
TEST_F(SettingsTest, DamagedConnectionCountsStartAgainFromZero)
{
    const struct {
        const char* stored;
        int id, next;
    } cases[] = {{"2147483647", 2147483647, 0}, {"99999999999", 2147483647, 0}, {"-5", 0, 1}, {"x", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Store("ConnCounter", c.stored);
        CSettings s;
        s.AssignConnId(0);
        EXPECT_EQ(s.GetChannelConnId(0), c.id);
        EXPECT_EQ(s.GetConnCounter(), c.next);
        EXPECT_EQ(CSettings().GetConnCounter(), c.next);
    }
}

TEST_F(SettingsTest, SessionAndBalloonTimesUseTheProgramClock)
{
    // 2006-08-30 15:26:54 in Berlin (summer time).
    clock::Pin(clock::WallClock::from_time_t(1156944414));
    CSettings s;
    s.SetLastVorlandoSession();
    s.SetBalloonHelpTime();
    clock::Unpin();
    COleDateTime date;
    ASSERT_TRUE(s.GetLastVorlandoSession(date));
    EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "2006-08-30 15:26:54");
    EXPECT_EQ(s.GetBalloonHelpTime(), 1156944414);
    Store("LastVorlandoSession", "gestern");
    EXPECT_FALSE(s.GetLastVorlandoSession(date));
}
