/*
 * Runs ExtractArchive on small zips and checks what is on disk afterwards. The fixture makes a
 * download folder and a target, and Extract packs the entries into set.zip and unpacks them with
 * the fixture's owner. That owner steers the outcome: a guarded target is emptied before the new
 * files go in, and a closing owner makes the extraction fail. A bad archive must be refused before
 * the emptying, so the old files have to survive it.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/ExtractArchive.h"
#include "tests/online/ZipTestSupport.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

namespace {

using ziptest::MakeZip;
using ziptest::ZipEntry;

class Owner : public ArchiveOwner {
public:
    bool IsClosing() const override { return closing; }
    bool IsGuardedFolder(const std::string& folder) const override
    {
        // Matches anywhere in the path, so the fixture's target is guarded and root/elsewhere is
        // not.
        return folder.find("/Banner/preinitdefault") != std::string::npos;
    }
    bool closing = false;
};

class ExtractArchiveTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        download = root / "download";
        target = root / "Vorlando" / "Banner" / "preinitdefault";
        fs::create_directories(download);
        fs::create_directories(target);
    }
    bool Extract(const std::vector<ZipEntry>& entries)
    {
        MakeZip(download / "set.zip", entries);
        return ExtractArchive(download.string(), "set.zip", target.string(), &owner);
    }
    fs::path root, download, target;
    Owner owner;
};

TEST_F(ExtractArchiveTest, EntriesKeepTheirFoldersAndTheOldSetGoes)
{
    testsupport::WriteFile(target / "old.html", "old");
    // img/sub has no entry of its own, so extraction must create it for logo.gif.
    ASSERT_TRUE(Extract({{"banner.html", "<html>"}, {"img/", "", S_IFDIR}, {"img/sub/logo.gif", "GIF89a"}}));
    EXPECT_EQ(testsupport::ReadFile(target / "banner.html"), "<html>");
    EXPECT_EQ(testsupport::ReadFile(target / "img" / "sub" / "logo.gif"), "GIF89a");
    EXPECT_FALSE(fs::exists(target / "old.html"));
}

TEST_F(ExtractArchiveTest, EmptyArchiveExtractsNothing)
{
    ASSERT_TRUE(Extract({}));
    EXPECT_TRUE(fs::is_empty(target));
}

TEST_F(ExtractArchiveTest, UnguardedFolderIsExtractedOverWhatIsThere)
{
    target = root / "elsewhere";
    testsupport::WriteFile(target / "keep.txt", "keep");
    ASSERT_TRUE(Extract({{"banner.html", "<html>"}}));
    EXPECT_TRUE(fs::exists(target / "keep.txt"));
    EXPECT_TRUE(fs::exists(target / "banner.html"));
}

TEST_F(ExtractArchiveTest, EntriesThatLeaveTheTargetAreRefusedBeforeAnythingChanges)
{
    // img/../../escape.html goes into img, back to the target and up to Banner, where the check
    // below looks. huge.bin alone is exactly at the limit; the one byte of ok.html takes the total
    // to kMaxExtractedBytes + 1.
    const std::vector<std::vector<ZipEntry>> hostile = {
        {{"ok.html", "x"}, {"../escape.html", "x"}},
        {{"img/../../escape.html", "x"}},
        {{"/tmp/escape.html", "x"}},
        {{"..\\escape.html", "x"}},
        {{"link", "/etc", S_IFLNK}},
        {{"ok.html", "x"}, {"huge.bin", std::string(kMaxExtractedBytes, '\0')}},
    };
    for (const auto& entries : hostile) {
        testsupport::WriteFile(target / "old.html", "old");
        EXPECT_FALSE(Extract(entries)) << entries.back().name;
        EXPECT_EQ(testsupport::ReadFile(target / "old.html"), "old") << entries.back().name;
        EXPECT_FALSE(fs::exists(root / "Vorlando" / "Banner" / "escape.html"));
        // exists follows links, and /etc is there, so a link that was made would show.
        EXPECT_FALSE(fs::exists(target / "link"));
    }
}

TEST_F(ExtractArchiveTest, EmptyingRemovesLinksNotWhatTheyPointAt)
{
    testsupport::WriteFile(root / "precious" / "data.txt", "data");
    fs::create_directory_symlink(root / "precious", target / "link");
    ASSERT_TRUE(Extract({{"banner.html", "<html>"}}));
    // symlink_status looks at the link itself; a plain exists would follow it, and would also be
    // false if the link stayed but its folder was gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / "link")));
    EXPECT_EQ(testsupport::ReadFile(root / "precious" / "data.txt"), "data");
}

TEST_F(ExtractArchiveTest, DamagedArchiveAndClosingThreadFail)
{
    testsupport::WriteFile(download / "bad.zip", "PK\x03\x04 this is no archive");
    EXPECT_FALSE(ExtractArchive(download.string(), "bad.zip", target.string(), &owner));
    EXPECT_FALSE(ExtractArchive(download.string(), "missing.zip", target.string(), &owner));
    // The same single entry unpacks in the tests above, so only the closing flag can fail it here.
    owner.closing = true;
    EXPECT_FALSE(Extract({{"banner.html", "<html>"}}));
}

}  // namespace
