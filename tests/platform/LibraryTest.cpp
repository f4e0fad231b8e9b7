#include "platform/Library.h"

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

TEST(Library, WindowsNamesMapToLinuxFiles)
{
    EXPECT_EQ(platform::LinuxLibraryName("RASAPI32.DLL"), "librasapi32.so");
    EXPECT_EQ(platform::LinuxLibraryName("c:\\windows\\system\\RNAPH.DLL"), "librnaph.so");
    EXPECT_EQ(platform::LinuxLibraryName("libeay32.dll"), "libcrypto.so.3");
}

TEST(Library, LoadsTheSystemLibraryAndResolvesByName)
{
    testsupport::FreshMachine("library");
    auto lib = platform::LoadLibrary("libeay32.dll");
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(platform::GetProcAddress(lib, "EVP_md5"), nullptr);
    EXPECT_EQ(platform::GetProcAddress(lib, "NoSuchFunction"), nullptr);
    platform::FreeLibrary(lib);
}

TEST(Library, AbsentListMakesTheLoadFail)
{
    testsupport::FreshMachine("library-absent");
    testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "RasDlg.dll\nLIBEAY32.DLL\n");
    EXPECT_TRUE(platform::IsLibraryMarkedAbsent("libeay32.dll"));
    EXPECT_EQ(platform::LoadLibrary("libeay32.dll"), nullptr);
    EXPECT_EQ(platform::LoadLibrary("NOSUCH.DLL"), nullptr);
}
