#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "tests/support/TestRoot.h"

namespace settingstest {

// The secrets file the build installs beside the programs.
inline std::filesystem::path SourceSecrets() { return std::filesystem::path(SOURCE_DIR) / "resources/secrets.ini"; }

inline std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the configuration tool of the build; its exit code.
inline int RunMkconfig(const std::string& arguments)
{
    const std::string tool = (std::filesystem::path(PROGRAM_DIR) / "mkconfig").string();
    int status = std::system((ShellQuote(tool) + " " + arguments + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh machine per test with a program folder of its own that holds the
// shipped secrets file; config files are made with the real tool.
class ProgramFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        m_program = m_root / "program";
        std::filesystem::create_directories(m_program);
        platform::SetProgramFolder(m_program);
        std::filesystem::copy_file(SourceSecrets(), m_program / "secrets.ini");
    }

    // Enciphers the plain text with the program folder's key into the file.
    void WriteConfig(const std::string& plain, const std::string& fileName = "config.dat")
    {
        const std::filesystem::path plainFile = m_root / "plain.ini";
        testsupport::WriteFile(plainFile, plain);
        ASSERT_EQ(RunMkconfig("--key-file " + ShellQuote((m_program / "secrets.ini").string()) + " encipher " +
                              ShellQuote(plainFile.string()) + " " + ShellQuote((m_program / fileName).string())),
                  0);
        std::filesystem::remove(plainFile);
    }

    std::filesystem::path m_root;
    std::filesystem::path m_program;
};

// A configuration with the registry keys of the shipped one.
inline const char* kMinimalConfig = "[RAS]\nEntryName=Test Entry\n";

}  // namespace settingstest
