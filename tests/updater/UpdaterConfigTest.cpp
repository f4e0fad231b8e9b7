#include "updater/UpdaterConfig.h"

#include <gtest/gtest.h>

#include "tests/updater/UpdaterTestSupport.h"

TEST(UpdaterConfig, ReadsTheDialersFileWithItsOwnDefaults)
{
    const auto root = testsupport::FreshMachine("UpdaterConfigRead");
    updatertest::MakeProgramFolder(root / "program",
                                   "[RAS]\r\nEntryName=E\r\n[Registry]\r\nRegHKLM=SOFTWARE\\T\\M\r\n"
                                   "RegHKCU=SOFTWARE\\T\\U\r\n[Application]\r\nAppTitle=T Dialer\r\n"
                                   "[URLS]\r\nautoUpdateURL=https://upd.test/feed\r\n");
    updater::KelpoConfig config;
    EXPECT_EQ(config.GetRegHKLM(), "SOFTWARE\\T\\M");
    EXPECT_EQ(config.GetRegHKCU(), "SOFTWARE\\T\\U");
    EXPECT_EQ(config.GetAppTitle(), "T Dialer");
    EXPECT_EQ(config.GetAppDataPath(), "Xaldo Vorlando");
    EXPECT_EQ(config.GetAutoUpdateUrl(), "https://upd.test/feed");
    // Not the dialer's "099999999997".
    EXPECT_EQ(config.GetDistribution(), "000000000000");
    EXPECT_EQ(config.GetModuleFolder(), (root / "program").string());
}

TEST(UpdaterConfig, MissingKeysAndUndecipherableFilesKeepTheDefaults)
{
    const auto root = testsupport::FreshMachine("UpdaterConfigDefaults");
    updatertest::MakeProgramFolder(root / "program", "[RAS]\r\nEntryName=E\r\n");
    updater::KelpoConfig withFile;
    EXPECT_EQ(withFile.GetAutoUpdateUrl(), "https://update.xaldo.de/update");

    // A file that does not decipher into an entry name: every default stays.
    testsupport::WriteFile(root / "program" / "config.dat", "garbage");
    updater::KelpoConfig without;
    EXPECT_EQ(without.GetEntryName(), "Vorlando2000");
    EXPECT_EQ(without.GetRegHKLM(), "SOFTWARE\\Xaldo\\Vorlando");
    EXPECT_EQ(without.GetAppTitle(), "Xaldo Vorlando");
    EXPECT_EQ(without.GetAutoUpdateUrl(), "https://update.xaldo.de/update");
}

// The updater makes the data folder on its own: a name that is a path
// takes the default, as the dialer's reading does.
TEST(UpdaterConfig, DataFolderNamesThatLeadOutsideTakeTheDefault)
{
    const auto root = testsupport::FreshMachine("UpdaterConfigDataName");
    for (const char* name : {"../../elsewhere", "/tmp/elsewhere", "Daten\\..\\.."}) {
        SCOPED_TRACE(name);
        updatertest::MakeProgramFolder(root / "program",
                                       std::string("[RAS]\r\nEntryName=E\r\n[Application]\r\nAppDataPath=") + name + "\r\n");
        EXPECT_EQ(updater::KelpoConfig().GetAppDataPath(), "Xaldo Vorlando");
    }
    updatertest::MakeProgramFolder(root / "program", "[RAS]\r\nEntryName=E\r\n[Application]\r\nAppDataPath=Xaldo/Sub\r\n");
    EXPECT_EQ(updater::KelpoConfig().GetAppDataPath(), "Xaldo/Sub");
}
