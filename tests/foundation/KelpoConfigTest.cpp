#include "foundation/KelpoConfig.h"

#include <atomic>
#include <functional>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Trace.h"
#include "platform/Registry.h"
#include "tests/foundation/SettingsTestFixture.h"
#include "tests/support/TestRoot.h"

using namespace platform;
using settingstest::ProgramFolderTest;
using settingstest::RunMkconfig;
using settingstest::ShellQuote;

namespace {

const char* kFullConfig =
    "[RAS]\r\nEntryName=Surf Entry\r\n"
    "[Registry]\r\nRegHKLM=SOFTWARE\\Test\\Machine\r\nRegHKCU=SOFTWARE\\Test\\User\r\n"
    "[Version]\r\npartnerID=4711 x\r\ncompany=Test AG\r\n"
    "[Application]\r\nAppTitle=Test Dialer\r\nAppDataPath=Test Data\r\n"
    "[URLS]\r\nmsgURL=https://msg.test/msg/\r\nonlineHelp=http://help.test/Hilfe\r\n"
    "[POP]\r\npopEnabled=1\r\npopSSLEnabled=1\r\nmailRequestEnabled=1\r\npopServer=pop.test\r\n"
    "popPort=1110\r\npopSSLPort=1995\r\nmailRequestURL=https://mail.test/?rv_uname=%s&c_crypt=%s\r\n";

class KelpoConfigTest : public ProgramFolderTest {};

}  // namespace

TEST_F(KelpoConfigTest, ToolMadeFileGivesEveryKeyAndDecipheresBack)
{
    WriteConfig(kFullConfig);
    const std::string cipher = testsupport::ReadFile(m_program / "config.dat");
    EXPECT_EQ(cipher.size(), std::string(kFullConfig).size());
    EXPECT_EQ(cipher.find("EntryName"), std::string::npos);

    KelpoConfig config;
    EXPECT_EQ(config.GetEntryName(), "Surf Entry");
    EXPECT_EQ(KelpoConfig::GetRegHKLM(), "SOFTWARE\\Test\\Machine");
    EXPECT_EQ(KelpoConfig::GetRegHKCU(), "SOFTWARE\\Test\\User");
    EXPECT_EQ(config.GetPartnerId(), "4711 x");
    EXPECT_EQ(config.GetPartnerIdEncoded(), "4711%20x");
    EXPECT_EQ(config.GetCompany(), "Test AG");
    EXPECT_EQ(config.GetAppTitle(), "Test Dialer");
    EXPECT_EQ(config.GetAppDataPath(), "Test Data");
    EXPECT_EQ(config.GetMsgUrl(), "https://msg.test/msg/");
    EXPECT_EQ(config.GetOnlineHelpUrl(), "http://help.test/Hilfe");
    EXPECT_EQ(config.GetPopEnabled(), 1);
    EXPECT_EQ(config.GetPopSslEnabled(), 1);
    EXPECT_EQ(config.GetMailRequestEnabled(), 1);
    EXPECT_EQ(config.GetPopServer(), "pop.test");
    EXPECT_EQ(config.GetPopPort(), 1110);
    EXPECT_EQ(config.GetPopSslPort(), 1995);
    EXPECT_EQ(config.GetMailRequestUrl(), "https://mail.test/?rv_uname=%s&c_crypt=%s");
    EXPECT_EQ(config.GetKeyText().size(), 514u);

    // No plain copy was left anywhere on the machine.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root)) {
        if (entry.is_regular_file() && entry.path().filename() != "config.dat") {
            EXPECT_EQ(testsupport::ReadFile(entry.path()).find("Surf Entry"), std::string::npos) << entry.path();
        }
    }

    const auto back = m_root / "back.ini";
    ASSERT_EQ(RunMkconfig("--key-file " + ShellQuote((m_program / "secrets.ini").string()) + " decipher " +
                          ShellQuote((m_program / "config.dat").string()) + " " + ShellQuote(back.string())),
              0);
    EXPECT_EQ(testsupport::ReadFile(back), kFullConfig);
}

TEST_F(KelpoConfigTest, TheBuiltFileHoldsTheShippedConfiguration)
{
    std::filesystem::copy_file(std::filesystem::path(PROGRAM_DIR) / "config.dat", m_program / "config.dat");
    KelpoConfig config;
    const IniFile shipped = IniFile::FromFile(std::filesystem::path(SOURCE_DIR) / "resources/config.ini");
    EXPECT_EQ(config.GetEntryName(), shipped.getString("RAS", "EntryName", "?"));
    EXPECT_EQ(config.GetMsgUrl(), shipped.getString("URLS", "msgURL", "?"));
    EXPECT_EQ(config.GetMailRequestUrl(), shipped.getString("POP", "mailRequestURL", "?"));
    EXPECT_EQ(KelpoConfig::GetRegHKCU(), "SOFTWARE\\Xaldo\\Vorlando");
}

TEST_F(KelpoConfigTest, MissingKeysTakeTheirDefaults)
{
    WriteConfig(settingstest::kMinimalConfig);
    KelpoConfig config;
    EXPECT_EQ(config.GetEntryName(), "Test Entry");
    EXPECT_EQ(KelpoConfig::GetRegHKLM(), "SOFTWARE\\Xaldo\\Vorlando");
    EXPECT_EQ(KelpoConfig::GetRegHKCU(), "SOFTWARE\\Xaldo\\Vorlando");
    EXPECT_EQ(config.GetPartnerId(), "0");
    EXPECT_EQ(config.GetCompany(), "Xaldo GmbH");
    EXPECT_EQ(config.GetAppTitle(), "Xaldo Vorlando");
    EXPECT_EQ(config.GetAppDataPath(), "Xaldo Vorlando");
    EXPECT_EQ(config.GetMsgUrl().rfind("https://", 0), 0u);
    EXPECT_NE(config.GetMsgUrl().find("/msg/"), std::string::npos);
    EXPECT_EQ(config.GetOnlineHelpUrl().rfind("http://", 0), 0u);
    EXPECT_NE(config.GetOnlineHelpUrl().find("/Hilfe"), std::string::npos);
    EXPECT_EQ(config.GetPopEnabled(), 0);
    EXPECT_EQ(config.GetPopSslEnabled(), 0);
    EXPECT_EQ(config.GetMailRequestEnabled(), 0);
    EXPECT_FALSE(config.GetPopServer().empty());
    EXPECT_EQ(config.GetPopPort(), 110);
    EXPECT_EQ(config.GetPopSslPort(), 995);
    EXPECT_NE(config.GetMailRequestUrl().find("?rv_uname=%s&c_crypt=%s&acc_id=124&acc_url="), std::string::npos);
    EXPECT_EQ(config.GetMailRequestUrl().rfind("https://", 0), 0u);
}

// What the program makes of files it cannot use: the defaults, an entry name
// telling which way the load failed, and "kelpo.dll" tried next.
TEST_F(KelpoConfigTest, UnusableFilesLeaveTheDefaults)
{
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* entryName;
    };
    const Case cases[] = {
        {"no file", [] {}, ""},
        {"empty file", [this] { testsupport::WriteFile(m_program / "config.dat", ""); },
         "Vorlando2000"},
        {"plain file",
         [this] { testsupport::WriteFile(m_program / "config.dat", kFullConfig); },
         "Vorlando2000"},
        {"damaged file",
         [this] {
             std::string junk;
             for (int i = 0; i < 4096; ++i)
                 junk += static_cast<char>((i * 7919) % 251);
             testsupport::WriteFile(m_program / "config.dat", junk);
         },
         "Vorlando2000"},
        {"other key text",
         [this] {
             WriteConfig(kFullConfig);
             testsupport::WriteFile(m_program / "secrets.ini",
                                    "[Cipher]\nKeyText=" + std::string(514, 'a') + "\n");
         },
         "Vorlando2000"},
        {"no secrets file",
         [this] {
             WriteConfig(kFullConfig);
             std::filesystem::remove(m_program / "secrets.ini");
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_program / "config.dat");
        std::filesystem::copy_file(settingstest::SourceSecrets(), m_program / "secrets.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        // A load before leaves other program-wide values; the failed load keeps them.
        {
            WriteConfig(kFullConfig);
            KelpoConfig before;
        }
        std::filesystem::remove(m_program / "config.dat");
        c.make();
        KelpoConfig config;
        EXPECT_EQ(config.GetEntryName(), c.entryName);
        EXPECT_EQ(config.GetAppTitle(), "Xaldo Vorlando");
        EXPECT_EQ(config.GetPopPort(), 110);
        EXPECT_EQ(KelpoConfig::GetRegHKCU(), "SOFTWARE\\Test\\User");
    }
}

TEST_F(KelpoConfigTest, KelpoDllServesWhenConfigDatFails)
{
    testsupport::WriteFile(m_program / "config.dat", "garbage");
    WriteConfig(kFullConfig, "kelpo.dll");
    KelpoConfig config;
    EXPECT_EQ(config.GetEntryName(), "Surf Entry");
    EXPECT_EQ(config.GetAppTitle(), "Test Dialer");
}

TEST_F(KelpoConfigTest, TraceSwitchesComeFromTheRegistry)
{
    WriteConfig(kFullConfig);
    const std::string machine = "SOFTWARE\\Test\\Machine";
    const std::string user = "SOFTWARE\\Test\\User";
    registry::WriteDword(HKEY_LOCAL_MACHINE, machine, "Trace", 0);
    registry::WriteDword(HKEY_CURRENT_USER, user, "Trace", 1);
    registry::WriteDword(HKEY_LOCAL_MACHINE, machine, "OnlineDebug", 1);
    const std::string machineFile = (m_root / "machine.log").string();
    registry::WriteString(HKEY_LOCAL_MACHINE, machine, "TraceFile", machineFile);
    registry::WriteString(HKEY_CURRENT_USER, user, "TraceFile", (m_root / "user.log").string());
    {
        KelpoConfig config;
        EXPECT_TRUE(KelpoConfig::GetTrace());
        EXPECT_TRUE(KelpoConfig::GetOnlineDebug());
        EXPECT_EQ(KelpoConfig::GetTraceFile(), machineFile);
        EXPECT_TRUE(trace::Enabled());
    }
    // Without any switch, and with the machine's file empty, the user's file counts.
    registry::WriteDword(HKEY_CURRENT_USER, user, "Trace", 0);
    registry::WriteString(HKEY_LOCAL_MACHINE, machine, "TraceFile", "");
    KelpoConfig config;
    EXPECT_FALSE(KelpoConfig::GetTrace());
    EXPECT_FALSE(trace::Enabled());
    EXPECT_EQ(KelpoConfig::GetTraceFile(), (m_root / "user.log").string());
}

TEST_F(KelpoConfigTest, InstallerValuesOverrideTheBuiltInOnes)
{
    WriteConfig(settingstest::kMinimalConfig);
    KelpoConfig config;
    const std::string machine = KelpoConfig::GetRegHKLM();
    EXPECT_EQ(config.GetDistribution(), "099999999997");
    EXPECT_EQ(config.GetAffiliate(), "");
    EXPECT_EQ(config.GetFileName(), "");
    EXPECT_EQ(config.GetAdminLoginUsed(), 0u);
    registry::WriteString(HKEY_LOCAL_MACHINE, machine, "Distribution", "-1");
    EXPECT_EQ(config.GetDistribution(), "099999999997");
    registry::WriteString(HKEY_LOCAL_MACHINE, machine, "Distribution", "123 456");
    registry::WriteString(HKEY_LOCAL_MACHINE, machine, "Affiliate", "aff");
    registry::WriteString(HKEY_LOCAL_MACHINE, machine, "AffiliateUserInput", "user&input");
    registry::WriteString(HKEY_LOCAL_MACHINE, machine, "FileName", "setup.exe");
    registry::WriteDword(HKEY_LOCAL_MACHINE, machine, "AdminLoginUsed", 1);
    EXPECT_EQ(config.GetDistribution(), "123 456");
    EXPECT_EQ(config.GetDistributionEncoded(), "123%20456");
    EXPECT_EQ(config.GetAffiliateEncoded(), "aff");
    EXPECT_EQ(config.GetAffiliateUserInputEncoded(), "user%26input");
    EXPECT_EQ(config.GetFileName(), "setup.exe");
    EXPECT_EQ(config.GetAdminLoginUsed(), 1u);
    // A value longer than the reader allows is not taken.
    registry::WriteString(HKEY_LOCAL_MACHINE, machine, "Distribution", std::string(51, '1'));
    EXPECT_EQ(config.GetDistribution(), "099999999997");
}

TEST_F(KelpoConfigTest, IconIsNamedAfterTheTitlesFirstWord)
{
    WriteConfig(settingstest::kMinimalConfig);  // title "Xaldo Vorlando"
    KelpoConfig config;
    EXPECT_EQ(config.GetIconPath(), (m_program / "icon.ico").string());  // nothing to copy yet
    testsupport::WriteFile(m_program / "icon.ico", "ICON");
    EXPECT_EQ(config.GetIconPath(), (m_program / "Xaldo.ico").string());
    EXPECT_EQ(testsupport::ReadFile(m_program / "Xaldo.ico"), "ICON");
    testsupport::WriteFile(m_program / "Xaldo.ico", "OWN");  // never overwritten
    EXPECT_EQ(config.GetIconPath(), (m_program / "Xaldo.ico").string());
    EXPECT_EQ(testsupport::ReadFile(m_program / "Xaldo.ico"), "OWN");

    WriteConfig("[RAS]\nEntryName=x\n[Application]\nAppTitle=Vorlando\n");
    KelpoConfig single;
    EXPECT_EQ(single.GetIconPath(), (m_program / "icon.ico").string());
}

// A title or a data folder name that is a path leads nowhere else: the
// icon stays a file of the program folder and the data stays below the
// user's application data.
TEST_F(KelpoConfigTest, TitlesAndDataNamesThatArePathsStayInTheirFolders)
{
    testsupport::WriteFile(m_program / "icon.ico", "ICON");
    const std::filesystem::path outside = m_program.parent_path() / "planted.ico";
    const struct {
        std::string title, dataPath, icon, dataFolder;
    } cases[] = {
        {"../planted x", "../../elsewhere", "icon.ico", "Xaldo Vorlando"},
        {outside.parent_path().string() + "/planted x", outside.parent_path().string(), "icon.ico", "Xaldo Vorlando"},
        {"a\\..\\planted x", "Daten\\..\\..", "icon.ico", "Xaldo Vorlando"},
        // Plain names, with sub-folders and dots in them, stay as they are.
        {"Mein.Dialer x", "Xaldo/Vorlando..2", "Mein.Dialer.ico", "Xaldo/Vorlando..2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title + " / " + c.dataPath);
        WriteConfig("[RAS]\nEntryName=x\n[Application]\nAppTitle=" + c.title + "\nAppDataPath=" + c.dataPath + "\n");
        KelpoConfig config;
        EXPECT_EQ(config.GetIconPath(), (m_program / c.icon).string());
        EXPECT_EQ(config.GetAppDataPath(), c.dataFolder);
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
}

// Worker threads read the key paths while settings objects elsewhere load
// files again; paths of different lengths make an unguarded string swap show up.
TEST_F(KelpoConfigTest, KeyPathsCanBeReadWhileOtherThreadsLoad)
{
    const std::string shortKey = "SOFTWARE\\" + std::string(100, 's');
    const std::string longKey = "SOFTWARE\\" + std::string(400, 'l');
    auto configWith = [](const std::string& key) {
        return "[RAS]\nEntryName=x\n[Registry]\nRegHKLM=" + key + "\nRegHKCU=" + key + "\n";
    };
    WriteConfig(configWith(shortKey));
    WriteConfig(configWith(longKey), "other.dat");
    KelpoConfig loader;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                const std::string key = KelpoConfig::GetRegHKCU();
                if (key != shortKey && key != longKey)
                    ++wrong;
                (void)KelpoConfig::GetTraceFile();
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        loader.LoadConfig("other.dat");
        loader.LoadConfig("config.dat");
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(KelpoConfigTest, ToolRefusesFilesTheProgramsWouldIgnore)
{
    const std::string key = ShellQuote((m_program / "secrets.ini").string());
    testsupport::WriteFile(m_root / "no-entry.ini", "[Registry]\nRegHKLM=x\n");
    EXPECT_NE(RunMkconfig("--key-file " + key + " encipher " + ShellQuote((m_root / "no-entry.ini").string()) + " " +
                          ShellQuote((m_root / "out.dat").string())),
              0);
    EXPECT_FALSE(std::filesystem::exists(m_root / "out.dat"));
    testsupport::WriteFile(m_root / "plain.dat", kFullConfig);  // not enciphered: deciphers to garbage
    EXPECT_NE(RunMkconfig("--key-file " + key + " decipher " + ShellQuote((m_root / "plain.dat").string()) + " " +
                          ShellQuote((m_root / "out.ini").string())),
              0);
    EXPECT_FALSE(std::filesystem::exists(m_root / "out.ini"));
    EXPECT_NE(RunMkconfig("encrypt a b"), 0);
}
