/*
 * Loads libraries by their Windows names and checks which Linux file answers, what a lookup by
 * function name returns and what message a failure leaves. Name mapping is tested without loading
 * anything. The loading tests start from a fresh root, where a file named "absent" can make chosen
 * names fail, and read the last error directly after the call that sets it.
 */
#include "platform/Library.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "tests/support/TestRoot.h"

// The folder is dropped and the name lowercased, then "lib" and ".so" are put around it. The
// OpenSSL name is an exception with a file name of its own.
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

// Entries match without regard to case. libeay32.dll loads in the test before, so the null here
// comes from the list; NOSUCH.DLL is not listed and fails because no such file exists.
TEST(Library, AbsentListMakesTheLoadFail)
{
    testsupport::FreshMachine("library-absent");
    testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "RasDlg.dll\nLIBEAY32.DLL\n");
    EXPECT_TRUE(platform::IsLibraryMarkedAbsent("libeay32.dll"));
    EXPECT_EQ(platform::LoadLibrary("libeay32.dll"), nullptr);
    EXPECT_EQ(platform::LoadLibrary("NOSUCH.DLL"), nullptr);
}

TEST(Library, KnownWindowsNamesHaveTheirStandIns)
{
    const std::pair<const char*, const char*> cases[] = {
        {"RASAPI32.DLL", "librasapi32.so"}, {"RNAPH.DLL", "librnaph.so"},   {"RASDLG.DLL", "librasdlg.so"},
        {"WININET.DLL", "libplatform_internet.so"}, {"ssleay32.dll", "libssl.so.3"}, {"QfaInvoke.dll", "libqfainvoke.so"},
        {"BrindlComm.dll", "libbrindlcomm.so"}, {"shdocvw.dll", "libshdocvw.so"},
    };
    for (const auto& [windows, linux] : cases)
        EXPECT_EQ(platform::LinuxLibraryName(windows), linux);
}

TEST(Library, FailuresSayWhy)
{
    testsupport::FreshMachine("library-errors");
    // The blanks around the entry are deliberate: a listed name must match after trimming.
    testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "  wininet.dll \n");
    EXPECT_EQ(platform::LoadLibrary("WININET.DLL"), nullptr);
    EXPECT_NE(platform::LastLibraryError().find("absent"), std::string::npos);

    // A name no package and no folder of ours provides (the stand-in RAS
    // dialogs do exist beside the program, so they would load).
    EXPECT_EQ(platform::LoadLibrary("NOSUCHLIB.DLL"), nullptr);
    EXPECT_NE(platform::LastLibraryError().find("libnosuchlib.so"), std::string::npos);

    auto lib = platform::LoadLibrary("ssleay32.dll");
    ASSERT_NE(lib, nullptr);
    // A successful load clears the message left by the failed one above.
    EXPECT_EQ(platform::LastLibraryError(), "");
    EXPECT_EQ(platform::GetProcAddress(lib, "NoSuchFunction"), nullptr);
    EXPECT_NE(platform::LastLibraryError().find("NoSuchFunction"), std::string::npos);
    platform::FreeLibrary(lib);
}

TEST(Library, FullPathLoadsFromThatFolderOnly)
{
    // A folder of its own at every run: a library loaded from a path stays
    // loaded for the process, its file gone or not.
    static int runs = 0;
    testsupport::FreshMachine("library-path-" + std::to_string(++runs));
    auto folder = testsupport::PlatformRoot() / "program";
    std::filesystem::create_directories(folder);
    // Nothing of the crypto library in the folder yet: no fallback to the system.
    EXPECT_EQ(platform::LoadLibrary(folder.string() + "/libeay32.dll"), nullptr);
    EXPECT_NE(platform::LastLibraryError().find("libcrypto.so.3"), std::string::npos);

    // The system's library is loaded only to learn where its file lies, by asking which module
    // holds EVP_md5.
    auto system = platform::LoadLibrary("libeay32.dll");
    ASSERT_NE(system, nullptr);
    auto systemFile = platform::ModuleFileOf(platform::GetProcAddress(system, "EVP_md5"));
    std::filesystem::copy_file(systemFile, folder / "libcrypto.so.3");
    platform::FreeLibrary(system);

    auto lib = platform::LoadLibrary(folder.string() + "/libeay32.dll");
    ASSERT_NE(lib, nullptr) << platform::LastLibraryError();
    // A non-null handle would not tell the two files apart, as both export EVP_md5. The path of
    // the module that holds the function shows that the copy was loaded.
    EXPECT_EQ(platform::ModuleFileOf(platform::GetProcAddress(lib, "EVP_md5")), folder / "libcrypto.so.3");
    platform::FreeLibrary(lib);
}
