#include "updater/ShellLinks.h"

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcut.h"
#include "tests/support/TestRoot.h"

using namespace platform;

namespace {

constexpr const char* kHkcu = "SOFTWARE\\Xaldo\\Vorlando";
constexpr const char* kRecords = "SOFTWARE\\Xaldo\\Vorlando\\KelpoUpd";

uint32_t RecordCount()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, kRecords, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    uint32_t values = 0;
    RegQueryInfoKey(key, nullptr, nullptr, &values, nullptr, nullptr);
    RegCloseKey(key);
    return values;
}

}  // namespace

TEST(ShellLinks, ComponentLinksAreDesktopFilesWithRecords)
{
    testsupport::FreshMachine("ShellLinksCreate");
    CUpdateFile vorlando;
    vorlando.SetName("vorlando");
    vorlando.SetPath("/opt/Xaldo Vorlando");
    const std::string desktop = GetShellFolder("Common Desktop") + "/Vorlando.lnk";
    const std::string menu = GetShellFolder("Common Programs") + "/Xaldo Vorlando/Vorlando.lnk";
    vorlando.AddLink({desktop, "-m 100%"});
    vorlando.AddLink({menu, ""});
    CreateComponentLinks(vorlando, kHkcu);

    std::optional<Shortcut> link = ReadShortcut(desktop);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->target, "/opt/Xaldo Vorlando/vorlando");
    EXPECT_EQ(link->arguments, (std::vector<std::string>{"-m", "100%"}));
    EXPECT_TRUE(std::filesystem::exists(GetShellFolder("Common Programs") + "/Xaldo Vorlando/Vorlando.desktop"));
    std::string owner;
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kRecords, menu, owner), ERROR_SUCCESS);
    EXPECT_EQ(owner, "vorlando");
    EXPECT_EQ(RecordCount(), 2u);
}

TEST(ShellLinks, RemovalHonoursOnlyShortcutsInTheShortcutFolders)
{
    const auto root = testsupport::FreshMachine("ShellLinksRemove");
    const std::string desktop = GetShellFolder("Desktop");
    CreateShellLink("/opt/v/vorlando", desktop + "/Mine.lnk", "", "");
    CreateShellLink("/opt/v/vorlando", desktop + "/Dummy.lnk", "", "");
    testsupport::WriteFile(root / "precious.txt", "keep");
    testsupport::WriteFile(desktop + "/notes.txt", "keep too");
    registry::WriteString(HKEY_CURRENT_USER, kRecords, desktop + "/Mine.lnk", "vorlando");
    registry::WriteString(HKEY_CURRENT_USER, kRecords, desktop + "/Dummy.lnk", "dummy");
    registry::WriteString(HKEY_CURRENT_USER, kRecords, desktop + "/Gone.lnk", "vorlando");  // deleted by the user
    registry::WriteString(HKEY_CURRENT_USER, kRecords, desktop + "/Other.lnk", "kelpoupd");
    registry::WriteString(HKEY_CURRENT_USER, kRecords, (root / "precious.txt").string(), "vorlando");
    registry::WriteString(HKEY_CURRENT_USER, kRecords, desktop + "/notes.txt", "vorlando");
    registry::WriteString(HKEY_CURRENT_USER, kRecords, desktop + "/../../precious.lnk", "vorlando");
    registry::WriteDword(HKEY_CURRENT_USER, kRecords, "HintNrLink", 4);

    RemoveComponentLinks(kHkcu, "VORLANDO");
    EXPECT_FALSE(ShortcutExists(desktop + "/Mine.lnk"));
    EXPECT_FALSE(ShortcutExists(desktop + "/Dummy.lnk"));
    EXPECT_TRUE(std::filesystem::exists(root / "precious.txt"));
    EXPECT_TRUE(std::filesystem::exists(desktop + "/notes.txt"));
    // What stays: the other component's record and the hint number.
    EXPECT_EQ(RecordCount(), 2u);
    std::string owner;
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kRecords, desktop + "/Other.lnk", owner), ERROR_SUCCESS);
}
