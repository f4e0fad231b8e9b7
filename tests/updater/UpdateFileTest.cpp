#include "updater/UpdateFile.h"

#include <gtest/gtest.h>

namespace {

CUpdateFile Component(const std::string& local, const std::string& remote, int64_t localTime = 0,
                      int64_t remoteTime = 0, int winver = 7)
{
    CUpdateFile f;
    f.SetName("vorlando");
    f.SetLocalVersion(local, localTime);
    f.SetRemoteVersion(remote);
    f.SetRemoteTime(remoteTime);
    f.SetWinver(winver);
    return f;
}

}  // namespace

TEST(UpdateFile, IsNewerDecidesByNumbersSeparatorsAndTimes)
{
    struct Case {
        const char* local;
        const char* remote;
        int64_t localTime, remoteTime;
        int winver, osClass;
        bool newer;
    };
    const Case cases[] = {
        {"2.0.1", "2.0.10", 0, 0, 7, 4, true},
        {"2.0.10", "2.0.9", 0, 0, 7, 4, false},
        {"2,0,1", "2,0,1", 0, 0, 7, 4, false},
        {"3, 2, 1, 6", "3,2,1,7", 0, 0, 7, 4, true},   // blanks do not count
        {"3,2,1,8", "3,2,1,7", 0, 0, 7, 4, false},
        {"2,0", "2.0", 0, 0, 7, 4, true},              // different separators
        {"2.0", "2.0.0", 0, 0, 7, 4, true},            // different counts
        {"2.0,1", "2.0,1", 0, 0, 7, 4, true},          // a side that mixes both
        {"", "1.0", 0, 0, 7, 4, true},                 // missing file
        {"51200", "", 1000, 1000 + 86399, 7, 4, false},
        {"51200", "", 1000, 1000 + 86400, 7, 4, true},
        {"1.0", "2.0", 0, 0, 4, 1, false},             // not for Windows 9x
        {"1.0", "2.0", 0, 0, 4, 2, false},             // nor NT 4
        {"1.0", "2.0", 0, 0, 4, 4, true},
        {"1.0", "2.0", 0, 0, 7, 0, true},              // an unknown class fits every mask
    };
    for (const Case& c : cases) {
        const CUpdateFile f = Component(c.local, c.remote, c.localTime, c.remoteTime, c.winver);
        EXPECT_EQ(f.IsNewer(c.osClass), c.newer) << c.local << " -> " << c.remote << " class " << c.osClass;
    }
}

TEST(UpdateFile, VersionNumbersAndPaths)
{
    EXPECT_EQ(NextVersionNumber("10.2"), 10);
    EXPECT_EQ(NextVersionNumber("7"), 7);
    EXPECT_EQ(NextVersionNumber(".5"), 0);
    EXPECT_EQ(NextVersionNumber("x1"), 0);

    CUpdateFile f;
    f.SetName("libbrindl.so");
    f.SetPath("/opt/v");
    EXPECT_EQ(f.GetLocalPath(), "/opt/v/libbrindl.so");
    EXPECT_EQ(f.GetKeyName(), "libbrindl");
    EXPECT_TRUE(f.EndsWith(".SO"));
    f.SetSubpath("data");
    f.SetRename("kelpo.dll");
    EXPECT_EQ(f.GetInstalledFile(), "/opt/v/data/kelpo.dll");
    f.SetPid("4294967297");  // only the low 32 bits count
    EXPECT_EQ(f.GetPid(), 1u);
    f.Reset();
    EXPECT_EQ(f.GetWinver(), 7);
    EXPECT_TRUE(f.GetName().empty());
}

TEST(UpdateFile, WindowsNamesMapOnceAndUnsafeNamesAreRefused)
{
    EXPECT_EQ(LocalFileName("Vorlando.exe"), "vorlando");
    EXPECT_EQ(LocalFileName("BRINDL.DLL"), "libbrindl.so");
    EXPECT_EQ(LocalFileName("KelpoUpd.exe"), "kelpoupd");
    EXPECT_EQ(LocalFileName("strings.ge"), "strings.ge");
    for (const char* bad : {"", "../x", "a/b", "a\\b", "..", "x..y"})
        EXPECT_FALSE(IsSafeFileName(bad)) << bad;
    EXPECT_TRUE(IsSafeFileName("libbrindl.so"));
    for (const char* bad : {"/etc", "\\x", "c:\\x", "a/../b", "..", "a\\..\\b"})
        EXPECT_FALSE(IsSafeSubpath(bad)) << bad;
    for (const char* good : {"", "data", "data/sub", "data\\sub", "a..b"})
        EXPECT_TRUE(IsSafeSubpath(good)) << good;
}
