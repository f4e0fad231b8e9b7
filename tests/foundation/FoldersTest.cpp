#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "foundation/InternetLibraries.h"
#include "foundation/Settings.h"
#include "foundation/UrlEncode.h"
#include "foundation/WindowsVersion.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcut.h"
#include "tests/foundation/SettingsTestFixture.h"

using namespace platform;

namespace {

const std::string kKey = "SOFTWARE\\Xaldo\\Vorlando";

class FoldersTest : public settingstest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        WriteConfig("[RAS]\nEntryName=x\n[Version]\npartnerID=4711\n");
    }
    void MachineSettings(const std::string& text)
    {
        testsupport::WriteFile(testsupport::PlatformRoot() / "machine.ini", text);
    }
};

bool AllDigits(const std::string& text) { return text.find_first_not_of("0123456789") == std::string::npos; }

// HMAC-MD5 of the data under the key, Base64, first 12 characters.
std::string IndependentHash(const std::string& key, const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    unsigned char base64[64];
    EVP_EncodeBlock(base64, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<char*>(base64), 12);
}

}  // namespace

TEST_F(FoldersTest, DataFolderLiesBelowAppDataOrElseTheProgram)
{
    CSettings s;
    EXPECT_EQ(s.GetProgramFolder(), m_program.string());
    const std::filesystem::path appData = std::getenv("XDG_DATA_HOME");
    const std::filesystem::path data = appData / "Xaldo Vorlando" / "Data";
    EXPECT_EQ(s.GetDataFolder(), data.string());
    EXPECT_EQ(s.GetDataFolderFilePath("rechnung.log"), (data / "rechnung.log").string());

    // A file the installer put beside the program serves until the user has one.
    EXPECT_EQ(s.GetDataFilePath("tarif.dat"), (m_program / "tarif.dat").string());
    testsupport::WriteFile(data / "tarif.dat", "x");
    EXPECT_EQ(s.GetDataFilePath("tarif.dat"), (data / "tarif.dat").string());

    EXPECT_EQ(GetUserShellFolder("AppData"), appData.string());
    EXPECT_EQ(GetUserShellFolder("Nothing"), std::getenv("HOME"));
    EXPECT_EQ(GetCommonShellFolder("Common Startup"), GetShellFolder("Common Startup"));

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValue(key, "AppData");
    RegCloseKey(key);
    EXPECT_EQ(s.GetDataFolder(), (m_program / "Xaldo Vorlando" / "Data").string());
}

TEST_F(FoldersTest, QueryParametersJoinTheUrl)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://r.test/report", "https://r.test/report/?a=1"},
        {"https://r.test/report/", "https://r.test/report/?a=1"},
        {"https://r.test/report?x=0", "https://r.test/report?x=0&a=1"},
    };
    for (const auto& [url, expected] : cases) {
        std::string text = url;
        CSettings::AppendQueryParam(text, "a=1");
        EXPECT_EQ(text, expected);
        CSettings::AppendQueryParam(text, "");
        EXPECT_EQ(text, expected);
    }
}

TEST_F(FoldersTest, SignedReportQueryCarriesTheHashOfItsValues)
{
    internet_libraries::Load();
    registry::WriteString(HKEY_LOCAL_MACHINE, kKey, "Distribution", "D1");
    registry::WriteString(HKEY_LOCAL_MACHINE, kKey, "Affiliate", "A 1");
    registry::WriteString(HKEY_LOCAL_MACHINE, kKey, "DownloadDate", "2006-08-01");
    registry::WriteString(HKEY_CURRENT_USER, kKey, "DefaultKeyR", "RID-1");
    registry::WriteString(HKEY_CURRENT_USER, kKey, "DefaultKey", "123456789012345");
    clock::Pin(clock::WallClock::from_time_t(1156944414));  // 2006-08-30 15:26:54 in Berlin

    CSettings s;
    s.SetTracking(true);
    std::string url = "https://r.test/report";
    s.AppendReportHash(url, "2006-08-02");
    clock::Unpin();

    const std::string winver = GetWindowsVersionText(false);
    const std::string hashInput = "4711D1A 13.2.1.7RID-1transfererror=0" + winver +
                                  "time=1234567890123452006-08-022006-08-012006-08-30 15:26:54";
    const std::string expected = "https://r.test/report/?partnerid=4711&distribution=D1&affiliate=A%201"
                                 "&affiliate_user_input=&version=3%2E2%2E1%2E7&reportid=RID%2D1&transfererror=0"
                                 "&winver=" + PercentEncode(winver) +
                                 "&time=123456789012345&installdate=2006%2D08%2D02&downloaddate=2006%2D08%2D01"
                                 "&timestamp=2006%2D08%2D30%2015%3A26%3A54&hash=" +
                                 PercentEncode(IndependentHash(s.GetKeyString(), hashInput));
    EXPECT_EQ(url, expected);

    // Unsigned, without tracking: no time parameter, the error code passed on.
    s.SetTracking(false);
    std::string plain = "https://r.test/";
    s.BuildReportQuery(plain, 12);
    EXPECT_NE(plain.find("&transfererror=12&winver="), std::string::npos);
    EXPECT_EQ(plain.find("time="), std::string::npos);
    internet_libraries::Free();

    // Without the crypto library the hash stays empty but is still sent.
    std::string unsignedUrl = "https://r.test/";
    s.AppendReportHash(unsignedUrl, "");
    EXPECT_EQ(unsignedUrl.substr(unsignedUrl.size() - 6), "&hash=");
}

TEST_F(FoldersTest, InstallationKeysAreMadeOnceAndKept)
{
    MachineSettings("[Disk]\nFreeClusters=1234\n");
    std::string key;
    {
        CSettings s;
        key = s.GetDefaultKey();
        ASSERT_EQ(key.substr(0, 5), "time=");
        key = key.substr(5);
        EXPECT_EQ(key.size(), 15u);
        EXPECT_TRUE(AllDigits(key)) << key;
        EXPECT_EQ(s.GetDefaultKey(), "time=" + key);
    }
    CSettings s;
    EXPECT_EQ(s.GetDefaultKey(), "time=" + key);

    const std::string id = s.GetDefaultKeyR(false);
    EXPECT_LE(id.size(), 64u);
    EXPECT_EQ(id.size(), s.GetDiskFreeText().size() + 32);
    EXPECT_EQ(id.substr(id.size() - 32).find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(CSettings().GetDefaultKeyR(false), id);

    // No drive, no GUID: the key is made from 0 and the id stays empty.
    registry::WriteString(HKEY_CURRENT_USER, kKey, "DefaultKey", "");
    registry::WriteString(HKEY_CURRENT_USER, kKey, "DefaultKeyR", "");
    MachineSettings("[Disk]\nUnavailable=1\n[Guid]\nUnavailable=1\n");
    EXPECT_EQ(s.GetDiskFreeText(), "");
    EXPECT_EQ(s.GetDefaultKey().size(), 20u);
    EXPECT_EQ(s.GetDefaultKeyR(true), "");
}

TEST_F(FoldersTest, AutostartShortcutIsMadeOnce)
{
    CSettings s;
    const std::filesystem::path link = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "autostart" /
                                       "Xaldo Vorlando.lnk";
    EXPECT_EQ(s.GetAutostartLinkPath(), link.string());
    EXPECT_FALSE(s.IsAutostartLinkPresent());

    std::vector<CAutostartValues> known;
    s.SetAutostart(true, &known);
    ASSERT_TRUE(std::filesystem::exists(ShortcutFile(link)));
    const auto made = std::filesystem::last_write_time(ShortcutFile(link));
    s.SetAutostart(true, &known);
    EXPECT_EQ(std::filesystem::last_write_time(ShortcutFile(link)), made);
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].GetName(), "Vorlando");
    EXPECT_EQ(known[0].GetCommand(), link.string());
    EXPECT_EQ(known[0].GetLocation(), CAutostartValues::kOwnShortcut);

    std::optional<Shortcut> shortcut = ReadShortcut(link);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->target, m_program / "vorlando");
    EXPECT_EQ(shortcut->arguments, std::vector<std::string>{"-m"});
    EXPECT_EQ(shortcut->description, "Xaldo Vorlando");

    // Made again after it was removed, without a second list entry.
    std::filesystem::remove(ShortcutFile(link));
    s.SetAutostart(true, &known);
    EXPECT_EQ(known.size(), 1u);

    s.SetAutostart(false);
    EXPECT_FALSE(s.IsAutostartLinkPresent());
    s.SetAutostart(false);
}
