#include "updater/UpdateCommandLineInfo.h"

#include <gtest/gtest.h>

#include "updater/LangStrings.h"
#include "updater/QorUpdApp.h"

TEST(UpdaterCommandLine, FirstMatchingTestWins)
{
    CUpdateCommandLineInfo purge;
    purge.Parse({"-purge", "/quiet", "-AUTO", "-autox", "/repair", "-url:https://u.test/x/", "-log:/tmp/l.txt",
                 "plain"});
    EXPECT_TRUE(purge.m_p);
    EXPECT_TRUE(purge.m_q);
    EXPECT_TRUE(purge.m_auto);
    EXPECT_FALSE(purge.m_install);
    EXPECT_EQ(purge.m_url, "https://u.test/x/");
    EXPECT_EQ(purge.m_logFile, "/tmp/l.txt");
    EXPECT_EQ(purge.m_others, (std::vector<std::string>{"autox", "plain"}));

    CUpdateCommandLineInfo other;
    other.Parse({"-Check", "-expert", "-versionbox", "-comp:Vorlando", "-p"});
    EXPECT_TRUE(other.m_check);
    EXPECT_TRUE(other.m_e);
    EXPECT_TRUE(other.m_version);
    EXPECT_TRUE(other.m_p);
    EXPECT_EQ(other.m_component, "Vorlando");
    EXPECT_EQ(other.m_others, (std::vector<std::string>{"comp:Vorlando"}));
    EXPECT_FALSE(other.m_auto);
    EXPECT_TRUE(other.m_install);
}

TEST(UpdaterCommandLine, BaseUrlEndsInExactlyOneSlash)
{
    CQorUpdApp app({});
    for (const char* url : {"https://u.test/upd", "https://u.test/upd/", "https://u.test/upd///"}) {
        app.SetBaseUrl(url);
        EXPECT_EQ(app.GetBaseUrl(), "https://u.test/upd/") << url;
    }
}

TEST(UpdaterCommandLine, LanguageRowsByOffset)
{
    EXPECT_EQ(LoadLangString(1007, kLangEnglish), "Update");
    EXPECT_EQ(LoadLangString(1005, kLangGerman), "Abbrechen");
    EXPECT_EQ(LoadLangString(1005, kLangFrench), "Annuler");
    EXPECT_EQ(LoadLangString(1005, 0x13), "Abort");
    for (int language : {kLangEnglish, kLangGerman, kLangFrench})
        EXPECT_EQ(LoadLangString(2027, language), "Alle Vorlando Prozesse werden jetzt beendet.");
    EXPECT_EQ(LoadString(2021), "Vorlando AutoUpdater");
    EXPECT_EQ(LoadLangString(1021, kLangEnglish), "");
}
