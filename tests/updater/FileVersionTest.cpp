#include "updater/FileVersionInfo.h"

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

TEST(FileVersion, DeliverablesCarryTheBuildsRecord)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Open(std::string(PROGRAM_DIR) + "/kelpoupd"));
    EXPECT_EQ(info.GetPrefix(), "\\StringFileInfo\\040704b0\\");
    std::string version = info.GetString("FileVersion");
    EXPECT_NE(version.find(','), std::string::npos) << version;
    EXPECT_EQ(info.GetString("FileDescription"), "Vorlando AutoUpdater");
    EXPECT_EQ(info.GetString("OriginalFilename"), "kelpoupd");
    EXPECT_EQ(info.GetString("NoSuchValue"), "");
    CFileVersionInfo brindl;
    if (std::filesystem::exists(std::string(PROGRAM_DIR) + "/libbrindl.so")) {
        ASSERT_TRUE(brindl.Open(std::string(PROGRAM_DIR) + "/libbrindl.so"));
        EXPECT_EQ(brindl.GetString("FileVersion"), version);
        EXPECT_EQ(brindl.GetString("OriginalFilename"), "libbrindl.so");
    }
}

TEST(FileVersion, StampedCopyHasTheNewVersionOthersHaveNone)
{
    const auto root = testsupport::FreshMachine("FileVersionStamp");
    const auto copy = root / "kelpoupd";
    std::filesystem::copy_file(std::string(PROGRAM_DIR) + "/kelpoupd", copy);
    ASSERT_TRUE(SetFileVersion(copy, "3.2.1.6"));
    CFileVersionInfo info;
    ASSERT_TRUE(info.Open(copy));
    EXPECT_EQ(info.GetString("FileVersion"), "3,2,1,6");
    EXPECT_EQ(info.GetString("ProductVersion"), "3.2.1.6");

    // Not ELF, a cut-off ELF header, an ELF file without our section.
    testsupport::WriteFile(root / "plain", "just text");
    testsupport::WriteFile(root / "cut", std::string("\x7f" "ELF\x02\x01\x01", 7));
    for (const char* name : {"plain", "cut", "missing"})
        EXPECT_FALSE(info.Open(root / name)) << name;
    EXPECT_FALSE(info.Open("/bin/sh"));
    EXPECT_FALSE(SetFileVersion(root / "plain", "1.0"));
}
