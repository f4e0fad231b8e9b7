/*
 * Creates shortcuts under Windows link names and checks the desktop entries that result, both as
 * raw text and as read back by ReadShortcut. Callers keep using the .lnk path throughout, while
 * the file on disk ends in .desktop. Entries written by hand show how foreign or broken files are
 * read.
 */
#include "platform/Shortcut.h"

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "tests/support/TestRoot.h"

using namespace platform;

TEST(Shortcut, LinkBecomesADesktopEntryThatReadsBack)
{
    testsupport::FreshMachine("shortcut");
    std::filesystem::path autostart = XdgConfigHome() / "autostart";
    std::filesystem::create_directories(autostart);
    std::filesystem::path link = autostart / "Xaldo Vorlando.lnk";
    // Blanks, a percent sign that must not become a field code, shell
    // characters, Windows quoting with escaped quotes and backslashes.
    const std::string arguments = "-m \"50% off\" %U $HOME `id` C:\\Pfad\\ \"a\\\"b\" \"\" x\\\\y";
    ASSERT_TRUE(CreateShortcut("/opt/Xaldo Vorlando/vorlando", link, "Xaldo Vorlando", arguments,
                               "/opt/Xaldo Vorlando/Xaldo.ico"));

    EXPECT_TRUE(ShortcutExists(link));
    EXPECT_TRUE(std::filesystem::exists(autostart / "Xaldo Vorlando.desktop"));
    EXPECT_FALSE(std::filesystem::exists(link));

    std::string text = testsupport::ReadFile(autostart / "Xaldo Vorlando.desktop");
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos);
    EXPECT_NE(text.find("Name=Xaldo Vorlando\n"), std::string::npos);
    EXPECT_NE(text.find("Path=/opt/Xaldo Vorlando\n"), std::string::npos);
    EXPECT_NE(text.find("Icon=/opt/Xaldo Vorlando/Xaldo.ico\n"), std::string::npos);
    // Percent signs are doubled so that they stay literal: 50% becomes 50%%. The dollar sign
    // forces quotes and a backslash, and that backslash is doubled again by the escaping of the
    // entry's string values, so the file holds two before $HOME.
    EXPECT_NE(text.find("Exec=\"/opt/Xaldo Vorlando/vorlando\" -m \"50%% off\" %%U \"\\\\$HOME\""),
              std::string::npos)
        << text;

    auto shortcut = ReadShortcut(link);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->target, "/opt/Xaldo Vorlando/vorlando");
    EXPECT_EQ(shortcut->arguments,
              (std::vector<std::string>{"-m", "50% off", "%U", "$HOME", "`id`", "C:\\Pfad\\", "a\"b", "", "x\\\\y"}));
    EXPECT_EQ(shortcut->description, "Xaldo Vorlando");
    // The working folder was never passed in; it is the folder of the target.
    EXPECT_EQ(shortcut->workingFolder, "/opt/Xaldo Vorlando");
    EXPECT_EQ(shortcut->icon, "/opt/Xaldo Vorlando/Xaldo.ico");

    ASSERT_TRUE(DeleteShortcut(link));
    EXPECT_FALSE(ShortcutExists(link));
    EXPECT_TRUE(DeleteShortcut(link));  // already gone is no failure
}

TEST(Shortcut, NameComesFromTheLinkWithoutDescription)
{
    testsupport::FreshMachine("shortcut-name");
    // The extension is recognised in capitals too, and the name without it stands in for the empty
    // description.
    std::filesystem::path link = XdgDataHome() / "Desktop Hilfe.LNK";
    std::filesystem::create_directories(link.parent_path());
    ASSERT_TRUE(CreateShortcut("/opt/x/hilfe", link, "", "", ""));
    std::string text = testsupport::ReadFile(XdgDataHome() / "Desktop Hilfe.desktop");
    EXPECT_NE(text.find("Name=Desktop Hilfe\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Exec=/opt/x/hilfe\n"), std::string::npos) << text;
    EXPECT_TRUE(ReadShortcut(link)->arguments.empty());
}

TEST(Shortcut, FailuresAndForeignEntries)
{
    testsupport::FreshMachine("shortcut-fail");
    // CreateShortcut does not create missing parent folders, which is why the tests above make
    // them first.
    EXPECT_FALSE(CreateShortcut("/opt/x/vorlando", XdgDataHome() / "no/such/folder/x.lnk", "", "", ""));
    EXPECT_FALSE(ReadShortcut(XdgDataHome() / "missing.lnk"));

    auto foreign = XdgDataHome() / "foreign.desktop";
    // Here %U is a real field code and is dropped on reading, unlike the doubled %%U above, which
    // reads back as the text %U.
    testsupport::WriteFile(foreign, "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer --open %U\n");
    auto viewer = ReadShortcut(foreign);
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->target, "viewer");
    EXPECT_EQ(viewer->arguments, (std::vector<std::string>{"--open"}));

    // An entry that starts no program has no target to report, so it reads as no shortcut.
    testsupport::WriteFile(foreign, "[Desktop Entry]\nType=Link\nURL=http://example.invalid/\n");
    EXPECT_FALSE(ReadShortcut(foreign));
    testsupport::WriteFile(foreign, "\x01\x02garbage[[==\n");
    EXPECT_FALSE(ReadShortcut(foreign));
}
