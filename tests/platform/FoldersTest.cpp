#include "platform/Folders.h"

#include <set>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Env.h"
#include "tests/support/TestRoot.h"

using namespace platform;

namespace {
unsigned ModeOf(const std::filesystem::path& p)
{
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}
}  // namespace

TEST(Folders, TempFolderIsPrivateAndTempFilesUnique)
{
    testsupport::FreshMachine("temp");
    std::filesystem::path temp = TempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.parent_path(), XdgRuntimeDir());
    EXPECT_EQ(ModeOf(temp), 0700u);

    std::set<std::filesystem::path> seen;
    for (int i = 0; i < 20; ++i) {
        std::filesystem::path file = CreateTempFile(temp, "config");
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(file.parent_path(), temp);
        EXPECT_EQ(file.filename().string().substr(0, 3), "con");
        EXPECT_EQ(file.extension(), ".tmp");
        EXPECT_EQ(ModeOf(file), 0600u);
        EXPECT_EQ(std::filesystem::file_size(file), 0u);
        EXPECT_TRUE(seen.insert(file).second);
    }
}

TEST(Folders, ForeignOrFakeTempFolderIsRefused)
{
    testsupport::FreshMachine("temp-link");
    std::filesystem::path elsewhere = testsupport::TestRoot() / "temp-link/elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, XdgRuntimeDir() / "tmp");
    EXPECT_TRUE(TempFolder().empty());

    testsupport::FreshMachine("temp-file");
    testsupport::WriteFile(XdgRuntimeDir() / "tmp", "not a folder");
    EXPECT_TRUE(TempFolder().empty());
    EXPECT_TRUE(CreateTempFile(TempFolder(), "config").empty());
    EXPECT_TRUE(CreateTempFile(XdgRuntimeDir() / "missing", "config").empty());

    // A folder of ours that others could enter is tightened, not refused.
    testsupport::FreshMachine("temp-loose");
    std::filesystem::create_directories(XdgRuntimeDir() / "tmp");
    ::chmod((XdgRuntimeDir() / "tmp").c_str(), 0777);
    EXPECT_FALSE(TempFolder().empty());
    EXPECT_EQ(ModeOf(XdgRuntimeDir() / "tmp"), 0700u);
}

TEST(Folders, WritesFilesWholeAndKeepsTheirMode)
{
    testsupport::FreshMachine("atomic");
    auto file = testsupport::PlatformRoot() / "data.txt";
    ASSERT_TRUE(WriteFileAtomically(file, "one"));
    EXPECT_EQ(ModeOf(file), 0600u);
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(WriteFileAtomically(file, "two"));
    EXPECT_EQ(ReadWholeFile(file), "two");
    EXPECT_EQ(ModeOf(file), 0640u);
    EXPECT_FALSE(WriteFileAtomically(testsupport::PlatformRoot() / "no/folder/x", "x"));
    EXPECT_FALSE(ReadWholeFile(testsupport::PlatformRoot() / "missing"));
    EXPECT_FALSE(ReadWholeFile(testsupport::PlatformRoot()));  // a folder
}

TEST(Folders, DiskFreeSpaceOfDriveC)
{
    testsupport::FreshMachine("disk");
    auto real = GetDiskFreeSpace("c:\\");
    ASSERT_TRUE(real);
    EXPECT_EQ(real->bytesPerSector, 512u);
    EXPECT_GE(real->sectorsPerCluster, 1u);
    EXPECT_GT(real->totalClusters, 0u);
    auto realEx = GetDiskFreeSpaceEx("C:\\");
    ASSERT_TRUE(realEx);
    EXPECT_GT(realEx->totalBytes, 0u);
    EXPECT_FALSE(GetDiskFreeSpace("d:\\"));
    EXPECT_FALSE(GetDiskFreeSpaceEx("l:\\"));
    EXPECT_EQ(DrivePath("c:\\Programme\\Xaldo"), std::filesystem::path("/Programme/Xaldo"));

    testsupport::WriteFile(testsupport::PlatformRoot() / "machine.ini", "[Disk]\nFreeClusters=1234\n");
    auto fixed = GetDiskFreeSpace("c:\\");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->freeClusters, 1234u);
    EXPECT_EQ(GetDiskFreeSpaceEx("c:\\")->freeBytesAvailable, 1234u * 8 * 512);
    EXPECT_FALSE(GetDiskFreeSpace("e:\\"));

    testsupport::WriteFile(testsupport::PlatformRoot() / "machine.ini", "[Disk]\nUnavailable=1\n");
    EXPECT_FALSE(GetDiskFreeSpace("c:\\"));
    EXPECT_FALSE(GetDiskFreeSpaceEx("c:\\"));
}

TEST(Folders, GuidsAreRandomVersionFour)
{
    testsupport::FreshMachine("guid");
    auto a = CreateGuid();
    auto b = CreateGuid();
    ASSERT_TRUE(a && b);
    EXPECT_NE(GuidText(*a), GuidText(*b));
    EXPECT_EQ(a->data3 >> 12, 4);
    EXPECT_EQ(a->data4[0] & 0xC0, 0x80);
    std::string text = GuidText(Guid{0x0123ABCD, 0x45EF, 0x4001, {0x80, 1, 2, 3, 4, 5, 6, 0xFF}});
    EXPECT_EQ(text, "{0123ABCD-45EF-4001-8001-0203040506FF}");

    testsupport::WriteFile(testsupport::PlatformRoot() / "machine.ini", "[Guid]\nUnavailable=1\n");
    EXPECT_FALSE(CreateGuid());
}

TEST(Folders, UserAndComputerName)
{
    testsupport::FreshMachine("names");
    EXPECT_FALSE(UserName().empty());
    std::string computer = ComputerName();
    EXPECT_FALSE(computer.empty());
    EXPECT_LE(computer.size(), 15u);
    EXPECT_EQ(computer.find('.'), std::string::npos);
    for (char c : computer)
        EXPECT_FALSE(c >= 'a' && c <= 'z') << computer;

    testsupport::WriteFile(testsupport::PlatformRoot() / "machine.ini", "[Names]\nUserName=Anna\nComputerName=\n");
    EXPECT_EQ(UserName(), "Anna");
    EXPECT_EQ(ComputerName(), "");
}

TEST(Folders, FileTimesAsDosDateAndTime)
{
    testsupport::FreshMachine("dostime");
    // 2004-03-15 13:45:31 UTC; DOS keeps the seconds halved.
    const int64_t moment = 1079358331;
    auto dos = ToDosDateTime(moment);
    ASSERT_TRUE(dos);
    EXPECT_EQ(dos->date, (24 << 9) | (3 << 5) | 15);
    EXPECT_EQ(dos->time, (13 << 11) | (45 << 5) | 15);

    auto file = testsupport::PlatformRoot() / "program";
    testsupport::WriteFile(file, "x");
    timespec times[2] = {{moment, 0}, {moment, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(FileLastWriteTime(file), moment);
    auto fromFile = FileLastWriteDosDateTime(file);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->date, dos->date);
    EXPECT_EQ(fromFile->time, dos->time);

    EXPECT_FALSE(FileLastWriteDosDateTime(testsupport::PlatformRoot() / "missing"));
    EXPECT_FALSE(ToDosDateTime(315532799));  // 1979-12-31 23:59:59
    EXPECT_TRUE(ToDosDateTime(315532800));
}

namespace {
int AFunctionOfTheTestProgram() { return 1; }
}  // namespace

TEST(Folders, ModuleFileNames)
{
    std::filesystem::path exe = ExecutableFile();
    EXPECT_EQ(exe, std::filesystem::read_symlink("/proc/self/exe"));
    EXPECT_EQ(ModuleFileOf(reinterpret_cast<const void*>(&AFunctionOfTheTestProgram)), exe);
    std::filesystem::path library = ModuleFileOf(reinterpret_cast<const void*>(&TempFolder));
    EXPECT_EQ(library.filename(), "libplatform.so");
    EXPECT_TRUE(library.is_absolute());
    EXPECT_TRUE(ModuleFileOf(nullptr).empty());
}
