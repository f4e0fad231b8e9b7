#include "platform/Shell.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>

#include "platform/Env.h"
#include "platform/gui/ShellOpenGui.h"
#include "tests/platform/MessagesTestSupport.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

namespace {

// A stand-in "xdg-open" first on PATH: it writes each argument on a line of
// its own, then their count, and ends with the code it is told.
class FakeXdgOpen : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_bin = m_root / "bin";
        m_out = m_root / "xdg-open.out";
        testsupport::WriteFile(m_bin / "xdg-open",
                               "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_XDG_OUT\"; done\n"
                               "printf 'argc=%s\\n' \"$#\" >> \"$FAKE_XDG_OUT\"\n"
                               "exit ${FAKE_XDG_EXIT:-0}\n");
        ::chmod((m_bin / "xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_bin.string() + ":" + m_oldPath).c_str(), 1);
        ::setenv("FAKE_XDG_OUT", m_out.c_str(), 1);
        ::unsetenv("FAKE_XDG_EXIT");
    }
    void TearDown() override
    {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        platform::SetShellOpenHandler(nullptr);
    }

    std::string Received() const { return testsupport::ReadFile(m_out); }

    fs::path m_root;
    fs::path m_bin;
    fs::path m_out;
    std::string m_oldPath;
};

}  // namespace

TEST_F(FakeXdgOpen, TargetReachesTheProgramAsOneUntouchedArgument)
{
    const std::string target = (m_root / "a b" / "x\"y' & $(touch pwned); rm -rf z.html").string();
    EXPECT_TRUE(platform::ShellOpen(target));
    EXPECT_EQ(Received(), target + "\nargc=1\n");
    EXPECT_FALSE(fs::exists("pwned"));

    EXPECT_TRUE(platform::ShellOpen("https://example.org/?a=1&b=2"));
    EXPECT_EQ(Received(), target + "\nargc=1\nhttps://example.org/?a=1&b=2\nargc=1\n");
}

TEST_F(FakeXdgOpen, NoAssociatedProgramIsAFailure)
{
    ::setenv("FAKE_XDG_EXIT", "3", 1);
    EXPECT_FALSE(platform::ShellOpen("/tmp/some.html"));
    EXPECT_EQ(Received(), "/tmp/some.html\nargc=1\n");

    ::setenv("PATH", (m_root / "empty").c_str(), 1);
    EXPECT_FALSE(platform::ShellOpen("/tmp/some.html"));
    EXPECT_FALSE(platform::ShellOpen(""));
}

TEST_F(FakeXdgOpen, LaunchLogRecordsInsteadOfOpening)
{
    testsupport::WriteFile(platform::ShellLaunchLogFile(), "");
    const std::vector<std::string> targets = {"/data/rechnung.html", "http://x/?a=1&b=2", "two\nlines \\ back"};
    for (const std::string& t : targets)
        EXPECT_TRUE(platform::ShellOpen(t));
    EXPECT_EQ(platform::ReadShellLaunchLog(), targets);
    EXPECT_FALSE(fs::exists(m_out));
}

TEST_F(FakeXdgOpen, HandlerOfTheGuiReplacesXdgOpen)
{
    std::vector<std::string> asked;
    platform::SetShellOpenHandler([&](const std::string& t) {
        asked.push_back(t);
        return true;
    });
    EXPECT_TRUE(platform::ShellOpen("/x.html"));
    EXPECT_EQ(asked, std::vector<std::string>{"/x.html"});
    EXPECT_FALSE(fs::exists(m_out));

    // The Qt opener without a GUI application still finds the program.
    platform::InstallGuiShellOpen();
    EXPECT_TRUE(platform::ShellOpen("/y.html"));
    EXPECT_EQ(Received(), "/y.html\nargc=1\n");
}

TEST_F(FakeXdgOpen, GuiApplicationWithoutADesktopUsesXdgOpen)
{
    // One application for the whole process: destroying one would take the
    // main thread's event dispatcher with it, under the message tests.
    msgtest::App();
    ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
    platform::InstallGuiShellOpen();
    const std::string target = (m_root / "b c.html").string();
    EXPECT_TRUE(platform::ShellOpen(target));
    EXPECT_EQ(Received(), target + "\nargc=1\n");
}
