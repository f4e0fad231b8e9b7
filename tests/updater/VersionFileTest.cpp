#include <algorithm>

#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/Text.h"
#include "tests/updater/UpdaterTestSupport.h"
#include "updater/QorUpdApp.h"
#include "updater/RegCheck.h"
#include "updater/UpdaterLog.h"

using namespace platform;

namespace {

class VersionFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_program = updatertest::MakeProgramFolder(m_root / "program", updatertest::kConfig);
        UpdaterLog::Instance().Clear();
        m_app = std::make_unique<CQorUpdApp>(std::vector<std::string>{});
        m_app->SetOsClass(4);
        m_app->SetLanguage(7);
        m_app->SetTempFolder(m_root / "tmp");
    }
    bool Read(const std::string& xml)
    {
        testsupport::WriteFile(m_root / "kelpover.xml", xml);
        return m_app->ReadVersionFile(m_root / "kelpover.xml");
    }
    const CUpdateFile* Find(const std::string& name)
    {
        for (const CUpdateFile& f : m_app->GetCatalogue())
            if (f.GetName() == name)
                return &f;
        return nullptr;
    }
    bool Logged(const std::string& text)
    {
        const auto lines = UpdaterLog::Instance().Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
    }

    std::filesystem::path m_root, m_program;
    std::unique_ptr<CQorUpdApp> m_app;
};

}  // namespace

TEST_F(VersionFileTest, EveryElementOfTheFeedBecomesARecord)
{
    ASSERT_TRUE(m_app->ReadVersionFile(std::string(FIXTURES_DIR) + "/updater/kelpover-full.xml"));
    EXPECT_EQ(m_app->GetVersionAttribute(), "3.2.1.8");

    const CUpdateFile* vorlando = Find("vorlando");
    ASSERT_NE(vorlando, nullptr);
    EXPECT_EQ(vorlando->GetRemoteVersion(), "3,2,1,8");
    EXPECT_EQ(vorlando->GetFileSize(), 123456);
    EXPECT_EQ(vorlando->GetRemoteTime(), -1);  // 32 bits, sign-extended
    EXPECT_EQ(vorlando->GetPath(), m_program.string());
    EXPECT_EQ(vorlando->GetMd5(), "abc");
    EXPECT_TRUE(vorlando->GetRunCond());
    EXPECT_FALSE(vorlando->GetRun());
    const std::string desktop = GetShellFolder("Common Desktop");
    const std::string startup = GetShellFolder("Common Startup");
    const std::string programs = GetShellFolder("Common Programs");
    ASSERT_EQ(vorlando->GetLinkCount(), 3u);
    EXPECT_EQ(vorlando->GetLinks()[0].linkPath, desktop + "/Vorlando.lnk");
    EXPECT_EQ(vorlando->GetLinks()[0].command, "-m");
    EXPECT_EQ(vorlando->GetLinks()[1].linkPath, startup + "/Vorlando Autostart.lnk");
    EXPECT_EQ(vorlando->GetLinks()[2].linkPath, programs + "/Xaldo Vorlando/Vorlando Menü.lnk");
    EXPECT_TRUE(Logged("XML-Version-File Parsing-Unknwon Tag: comment"));

    const CUpdateFile* brindl = Find("libbrindl.so");
    ASSERT_NE(brindl, nullptr);
    EXPECT_TRUE(brindl->GetQueue());
    EXPECT_TRUE(brindl->GetExist());
    EXPECT_EQ(brindl->GetInstall(), "\"%P%\" --register");
    EXPECT_EQ(brindl->GetUninstall(), "\"%P%\" --unregister");
    EXPECT_EQ(brindl->GetSubpath(), "lib/plugins");
    EXPECT_EQ(brindl->GetRename(), "kelpo.dll");
    EXPECT_EQ(brindl->GetWinver(), 4);
    EXPECT_EQ(brindl->GetPath(), WindowsFolder().string());
    EXPECT_EQ(brindl->GetInstalledFile(), WindowsFolder().string() + "/lib/plugins/kelpo.dll");

    // Only a whole placeholder is replaced; the last path wins.
    const CUpdateFile* plain = Find("plain.txt");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetPath(), (m_root / "tmp").string());

    // The module without id comes along nameless; unsafe names never.
    EXPECT_NE(Find(""), nullptr);
    EXPECT_EQ(m_app->GetCatalogue().size(), 5u);
    EXPECT_TRUE(Logged("ERR! Error: refused module id ../evil"));
    EXPECT_TRUE(Logged("ERR! Error: refused subpath ../../etc of module up"));
    EXPECT_TRUE(Logged("ERR! Error: refused rename ..\\x of module ren"));
    EXPECT_TRUE(Logged("ERR! Error: refused link Bad in ../x of module menu"));
    const CUpdateFile* menu = Find("menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetLinkCount(), 0u);

    EXPECT_EQ(m_app->GetHintId(), 12);
    EXPECT_EQ(m_app->GetHintUrl(), "https://notice.test/de2");
    EXPECT_EQ(m_app->GetHintLabel(), "Hinweis 2");
}

TEST_F(VersionFileTest, LinksFollowTheLanguageAndWindows9xUsesTheUsersFolders)
{
    m_app->SetLanguage(12);
    m_app->SetOsClass(1);
    ASSERT_TRUE(Read("<v><module id='vorlando'><link folder='%DESKTOP%' lang='de'>De</link>"
                     "<link folder='Menu' lang='fr'>Fr</link></module><msg id='3' type='text'/></v>"));
    const CUpdateFile* vorlando = Find("vorlando");
    ASSERT_NE(vorlando, nullptr);
    ASSERT_EQ(vorlando->GetLinkCount(), 1u);
    EXPECT_EQ(vorlando->GetLinks()[0].linkPath, GetShellFolder("Programs") + "/Menu/Fr.lnk");
    EXPECT_EQ(m_app->GetHintId(), 3);
    EXPECT_EQ(m_app->GetHintUrl(), "");
}

TEST_F(VersionFileTest, WindowsDeclarationIsConvertedAndBrokenFilesLogTheirPlace)
{
    const std::string cp1252 = Utf8ToCp1252("<?xml version='1.0' encoding='windows-1252'?>\n"
                                            "<v><module id='Größe.txt'><fileversion>1.0</fileversion></module></v>");
    ASSERT_TRUE(Read(cp1252));
    EXPECT_NE(Find("Größe.txt"), nullptr);

    ASSERT_TRUE(Read(Utf8ToCp1252("<?xml version='1.0' encoding='ISO-8859-1'?><v><module id='ä'/></v>")));
    EXPECT_NE(Find("ä"), nullptr);

    EXPECT_FALSE(Read("<v>\n<module id='x'>\n  <fileversion>1</module>\n</v>"));
    EXPECT_TRUE(m_app->GetCatalogue().empty());
    EXPECT_TRUE(Logged("on line 3, position"));
    EXPECT_FALSE(m_app->ReadVersionFile(m_root / "missing.xml"));

    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<g>";
    deep += "<module id='deep.txt'/>";
    for (int i = 0; i < 200000; ++i)
        deep += "</g>";
    ASSERT_TRUE(Read(deep));
    EXPECT_NE(Find("deep.txt"), nullptr);
}

TEST_F(VersionFileTest, LocalVersionsSelectionAndTheSingleComponent)
{
    std::filesystem::copy_file(std::string(PROGRAM_DIR) + "/kelpoupd", m_program / "kelpoupd");
    testsupport::WriteFile(m_program / "strings.ge", std::string(51200, 'x'));
    ASSERT_TRUE(Read("<v>"
                     "<module id='KelpoUpd.exe'><fileversion>1,0,0,0</fileversion><path>%TARGETDIR%</path></module>"
                     "<module id='strings.ge'><filedate>1</filedate><path>%TARGETDIR%</path></module>"
                     "<module id='new.txt'><fileversion>1.0</fileversion><path>%TARGETDIR%</path></module>"
                     "<module id='only.txt' exist='true'><fileversion>1.0</fileversion><path>%TARGETDIR%</path>"
                     "</module></v>"));
    m_app->ReadLocalVersions();
    const CUpdateFile* updater = Find("kelpoupd");
    ASSERT_NE(updater, nullptr);
    EXPECT_NE(updater->GetLocalVersion().find(','), std::string::npos);  // the record, not the size
    EXPECT_EQ(Find("strings.ge")->GetLocalVersion(), "51200");
    EXPECT_EQ(Find("new.txt")->GetLocalVersion(), "");
    // Read again after a file has gone: it is no longer installed.
    std::filesystem::remove(m_program / "strings.ge");
    m_app->ReadLocalVersions();
    EXPECT_EQ(Find("strings.ge")->GetLocalVersion(), "");
    EXPECT_EQ(Find("strings.ge")->GetLocalTime(), 0);
    testsupport::WriteFile(m_program / "strings.ge", std::string(51200, 'x'));
    m_app->ReadLocalVersions();

    m_app->SelectUpdates();
    std::vector<std::string> names;
    for (const CUpdateFile& f : m_app->GetUpdateList())
        names.push_back(f.GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"new.txt"}));
    EXPECT_TRUE(Logged("Need to update: new.txt"));

    m_app->SelectComponent("KELPOUPD");
    ASSERT_EQ(m_app->GetUpdateList().size(), 1u);
    EXPECT_EQ(m_app->GetUpdateList()[0].GetName(), "kelpoupd");
}

TEST_F(VersionFileTest, ObsoleteFilesAreFoundByTheirRecordsAndMissingOnesCleaned)
{
    testsupport::WriteFile(m_program / "data" / "old.dat", "x");
    updatertest::CreateMachineKey("SOFTWARE\\Xaldo\\Vorlando\\data");
    CRegCheck sub("SOFTWARE\\Xaldo\\Vorlando\\data");
    ASSERT_TRUE(sub.AddComponent({"old", (m_program / "data" / "old.dat").string(), "1", "", "0"}));
    CRegCheck legacy("Software\\Xaldo");
    ASSERT_TRUE(legacy.AddComponent({"gone", (m_program / "gone.dat").string(), "1", "", "0"}));

    ASSERT_TRUE(Read("<v><obsolete id='old.dat'><subpath>data</subpath></obsolete>"
                     "<obsolete id='gone.dat'/><obsolete><subpath>x</subpath></obsolete></v>"));
    ASSERT_EQ(m_app->GetCatalogue().size(), 1u);
    const CUpdateFile& old = m_app->GetCatalogue()[0];
    EXPECT_TRUE(old.GetObsolete());
    EXPECT_EQ(old.GetPath(), m_program.string());
    EXPECT_EQ(old.GetLocalPath(), (m_program / "data" / "old.dat").string());
    RegComponent gone;
    gone.keyName = "gone";
    EXPECT_FALSE(legacy.GetComponent(gone));

    m_app->ReadLocalVersions();
    m_app->SelectUpdates();
    ASSERT_EQ(m_app->GetUpdateList().size(), 1u);
    EXPECT_TRUE(Logged("Found obsolete file: old.dat"));
}

TEST_F(VersionFileTest, InstalledComponentsComeFromTheRecordsRecursively)
{
    updatertest::CreateMachineKey("SOFTWARE\\Xaldo\\Vorlando\\plugins");
    CRegCheck top("SOFTWARE\\Xaldo\\Vorlando");
    ASSERT_TRUE(top.AddComponent({"kelpoupd", "/opt/v/kelpoupd", "3,2,1,7", "", "-2"}));
    CRegCheck sub("SOFTWARE\\Xaldo\\Vorlando\\plugins");
    ASSERT_TRUE(sub.AddComponent({"x", "/opt/v/plugins/x.so", "1.0", "\"%P%\" -u", "5"}));
    EXPECT_EQ(m_app->ReadInstalledComponents(), 2);
    const CUpdateFile* updater = Find("kelpoupd");
    ASSERT_NE(updater, nullptr);
    EXPECT_TRUE(updater->GetQueue());
    EXPECT_EQ(updater->GetLocalTime(), -2);
    EXPECT_EQ(updater->GetPath(), "/opt/v");
    const CUpdateFile* plugin = Find("x.so");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->GetRegistryKey(), "SOFTWARE\\Xaldo\\Vorlando\\plugins");
    EXPECT_EQ(plugin->GetUninstall(), "\"%P%\" -u");
}
