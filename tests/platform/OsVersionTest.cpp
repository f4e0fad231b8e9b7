#include "platform/OsVersion.h"

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

TEST(OsVersion, DefaultsToXpAndFollowsTheMachineSetting)
{
    testsupport::FreshMachine("osversion");
    auto v = platform::GetOsVersion();
    EXPECT_EQ(v.platformId, platform::kPlatformWin32NT);
    EXPECT_EQ(v.major, 5u);
    EXPECT_EQ(v.minor, 1u);
    EXPECT_EQ(v.build, 2600u);
    EXPECT_EQ(v.servicePack, "Service Pack 2");
    EXPECT_EQ(platform::GetPackedVersion(), 0x0A280105u);

    platform::OsVersionInfo win98;
    ASSERT_TRUE(platform::OsVersionProfile("98", win98));
    ASSERT_TRUE(platform::SetOsVersion(win98));
    v = platform::GetOsVersion();
    EXPECT_EQ(v.platformId, platform::kPlatformWin32Windows);
    EXPECT_EQ(v.minor, 10u);
    EXPECT_TRUE(platform::GetPackedVersion() & 0x80000000u);
}

TEST(OsVersion, GarbageInTheSettingKeepsDefaults)
{
    testsupport::FreshMachine("osversion-garbage");
    testsupport::WriteFile(testsupport::PlatformRoot() / "osversion", "major=x\n\xff\xfe\nminor\n");
    auto v = platform::GetOsVersion();
    EXPECT_EQ(v.major, 5u);
    EXPECT_EQ(v.minor, 1u);
}

TEST(OsVersion, WindowsClassFollowsTheProfile)
{
    testsupport::FreshMachine("osversion-class");
    const std::pair<const char*, int> cases[] = {{"95", 1}, {"me", 1}, {"nt4", 2}, {"2000", 3}, {"xp", 4}};
    for (const auto& [name, cls] : cases) {
        platform::OsVersionInfo v;
        ASSERT_TRUE(platform::OsVersionProfile(name, v));
        ASSERT_TRUE(platform::SetOsVersion(v));
        EXPECT_EQ(platform::WindowsClass(), cls) << name;
    }
}
