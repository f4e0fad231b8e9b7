/*
 * Compares the folders that GetShellFolder names with the XDG variables and directories of a fresh
 * machine, and checks that they can be read as registry values too. FreshMachine has to come
 * first, since the expected paths are taken from the environment afterwards.
 */
#include "platform/ShellFolders.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "tests/support/TestRoot.h"

using namespace platform;

TEST(ShellFolders, FirstUseWritesTheMachinesFolders)
{
    const auto base = testsupport::FreshMachine("shell-folders");
    const std::filesystem::path data = std::getenv("XDG_DATA_HOME");
    const std::filesystem::path config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetShellFolder("AppData"), data.string());
    EXPECT_EQ(GetShellFolder("Startup"), (config / "autostart").string());
    EXPECT_EQ(GetShellFolder("Desktop"), (base / "home/Desktop").string());
    EXPECT_EQ(GetShellFolder("Programs"), (data / "applications").string());

    // The all-users folders lie under the machine and can be written.
    for (const char* name : {"Common Desktop", "Common Startup", "Common Programs"}) {
        const std::string folder = GetShellFolder(name);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the folder's path begins with the root.
        EXPECT_EQ(folder.rfind(testsupport::PlatformRoot().string(), 0), 0u) << name << ": " << folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << name;
    }
    // They are ordinary registry values, where Windows keeps them.
    std::string value;
    EXPECT_EQ(registry::ReadString(HKEY_CURRENT_USER, kShellFoldersKey, "appdata", value), ERROR_SUCCESS);
    EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, kShellFoldersKey, "Common Startup", value), ERROR_SUCCESS);
    // An unknown name gives an empty string.
    EXPECT_EQ(GetShellFolder("Favorites"), "");
}

TEST(ShellFolders, FollowTheMachineOfEachTest)
{
    testsupport::FreshMachine("shell-folders-a");
    const std::string first = GetShellFolder("AppData");
    // The second machine is set up in the same process, so a path remembered from the first would
    // be caught here.
    testsupport::FreshMachine("shell-folders-b");
    const std::string second = GetShellFolder("AppData");
    EXPECT_NE(first, second);
    EXPECT_EQ(second, std::getenv("XDG_DATA_HOME"));
}
