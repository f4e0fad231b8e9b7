/*
 * Runs the platform-reg program through a shell and checks its exit code and standard output
 * against what registry calls in this process see. Each test starts with its own FreshMachine and
 * then lets both sides work on the same keys, so a value written by one must be found by the
 * other.
 */
#include "platform/Registry.h"

#include <cstdio>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/ShellFolders.h"
#include "tests/support/TestRoot.h"

using namespace platform;

namespace {

struct Result {
    // Stays -1 when the tool could not be started or did not exit by itself, so no expected code
    // matches it by accident.
    int exitCode = -1;
    std::string out;
};

// Runs platform-reg on this test's machine (the environment names it).
Result Tool(const std::string& args)
{
    Result r;
    // The arguments pass through a shell, so callers put keys in single quotes to keep the
    // backslashes and blanks. Error text is dropped and never shows up in out.
    const std::string command = std::string(PROGRAM_DIR "/platform-reg ") + args + " 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    // Read to the end before pclose, or a tool with more output than the pipe holds could not
    // finish writing. Appending by count keeps NUL bytes.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    // pclose gives a wait status, not the exit code, so it has to be unpacked.
    int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(RegistryTool, SetsGetsAndDumps)
{
    testsupport::FreshMachine("registry-tool");
    EXPECT_EQ(Tool("set 'HKCU\\Software\\Xaldo\\Vorlando' Tarif sz 'Spar fuchs'").exitCode, 0);
    EXPECT_EQ(Tool("set 'HKCU\\Software\\Xaldo\\Vorlando' Trace dword 0x10").exitCode, 0);
    // The name is given as hex because it starts with a NUL byte, which no command argument can
    // carry.
    EXPECT_EQ(Tool("set 'HKCU\\Software\\Xaldo\\Vorlando\\Sub' hex:00ff41 binary 'de ad'").exitCode, 0);
    EXPECT_EQ(Tool("set 'HKCU\\Software\\Xaldo\\Vorlando\\Sub' List multi_sz a b").exitCode, 0);

    // What the tool wrote, this process reads, and back.
    std::string text;
    EXPECT_EQ(registry::ReadString("HKCU\\Software\\Xaldo\\Vorlando", "Tarif", text), ERROR_SUCCESS);
    EXPECT_EQ(text, "Spar fuchs");
    registry::Value blob;
    // The length 3 keeps the leading NUL, and the literal is split because the A would otherwise
    // count as a digit of the hex escape.
    ASSERT_EQ(registry::ReadValue("HKCU\\Software\\Xaldo\\Vorlando\\Sub", std::string("\0\xff" "A", 3), blob),
              ERROR_SUCCESS);
    EXPECT_EQ(blob.data, "\xde\xad");
    ASSERT_EQ(registry::WriteDword("HKLM\\SOFTWARE\\Xaldo\\Vorlando", "OnlineDebug", 1), ERROR_SUCCESS);

    // Key and value name are matched without regard to case, and the dword set as 0x10 comes back
    // in decimal.
    EXPECT_EQ(Tool("get 'HKCU\\software\\xaldo\\vorlando' trace").out, "16\n");
    EXPECT_EQ(Tool("get 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Xaldo\\Vorlando' OnlineDebug").out, "1\n");
    EXPECT_EQ(Tool("get 'HKCU\\Software\\Xaldo\\Vorlando\\Sub' hex:00FF41").out, "dead\n");
    EXPECT_EQ(Tool("dump 'HKCU\\Software\\Xaldo'").out,
              "[HKEY_CURRENT_USER\\Software\\Xaldo]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Xaldo\\Vorlando]\n"
              "\"Tarif\"=sz:\"Spar fuchs\"\n"
              "\"Trace\"=dword:16 (0x00000010)\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Xaldo\\Vorlando\\Sub]\n"
              "hex:00ff41=binary:dead\n"
              "\"List\"=multi_sz:\"a\",\"b\"\n");

    EXPECT_EQ(Tool("delete 'HKCU\\Software\\Xaldo\\Vorlando' Tarif").exitCode, 0);
    EXPECT_EQ(registry::ReadString("HKCU\\Software\\Xaldo\\Vorlando", "Tarif", text), ERROR_FILE_NOT_FOUND);
    // Without a value name the key itself goes, along with its subkeys.
    EXPECT_EQ(Tool("delete 'HKCU\\Software\\Xaldo'").exitCode, 0);
    EXPECT_EQ(registry::ReadValue("HKCU\\Software\\Xaldo\\Vorlando\\Sub", "List", blob), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryTool, RefusesWhatItCannotDo)
{
    testsupport::FreshMachine("registry-tool-errors");
    // Exit code 1 means a well-formed request that failed, 2 one whose arguments make no sense,
    // such as an unknown root or a malformed number.
    EXPECT_EQ(Tool("get 'HKCU\\Software\\Missing' x").exitCode, 1);
    EXPECT_EQ(Tool("get 'HKXY\\Software' x").exitCode, 2);
    EXPECT_EQ(Tool("set 'HKCU\\Software' n dword twelve").exitCode, 2);
    EXPECT_EQ(Tool("set 'HKCU\\Software' n binary 0g").exitCode, 2);
    ASSERT_TRUE(SetMachineHiveReadOnly(true));
    EXPECT_EQ(Tool("set 'HKLM\\Software\\Xaldo' n sz v").exitCode, 1);
}

// Another process's first use of the hives keeps what is there and fills in
// what is missing.
TEST(RegistryTool, ShellFoldersAreKeptOnFirstUseOfAnotherProcess)
{
    testsupport::FreshMachine("registry-tool-shell-folders");
    ASSERT_EQ(registry::WriteString(HKEY_CURRENT_USER, kShellFoldersKey, "AppData", "/custom/data"), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // This succeeds only if Startup was already filled in here, so the tool then meets one changed
    // value and one missing value.
    ASSERT_EQ(RegDeleteValue(key, "Startup"), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string folders = "'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders'";
    EXPECT_EQ(Tool("get " + folders + " AppData").out, "/custom/data\n");
    EXPECT_EQ(Tool("get " + folders + " Startup").out, std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart\n");
}
