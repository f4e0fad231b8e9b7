#include "platform/Shell.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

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
                               // A browser that it starts and leaves running.
                               "if [ -n \"$FAKE_XDG_STAY\" ]; then\n"
                               "  sleep 60 </dev/null >/dev/null 2>&1 &\n"
                               "  echo $! > \"$FAKE_XDG_STAY\"\n"
                               "fi\n"
                               "exit ${FAKE_XDG_EXIT:-0}\n");
        ::chmod((m_bin / "xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        ::setenv("PATH", (m_bin.string() + ":" + m_oldPath).c_str(), 1);
        ::setenv("FAKE_XDG_OUT", m_out.c_str(), 1);
        ::unsetenv("FAKE_XDG_EXIT");
        ::unsetenv("FAKE_XDG_STAY");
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

// The browser that the opener starts lives on after the dialer and holds
// none of its descriptors: a pipe another thread reads from sees its end
// (libdbus waits for its bus helper's pipe that way), and no file or socket
// of the dialer stays open behind it.
TEST_F(FakeXdgOpen, TheStartedProgramKeepsNoneOfTheDialersDescriptors)
{
    const fs::path stay = m_root / "browser.pid";
    ::setenv("FAKE_XDG_STAY", stay.c_str(), 1);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    EXPECT_TRUE(platform::ShellOpen("/tmp/some.html"));
    ::close(ends[1]);
    const pid_t browser = std::atoi(testsupport::ReadFile(stay).c_str());
    ASSERT_GT(browser, 0);
    pollfd end{ends[0], POLLIN, 0};
    EXPECT_EQ(::poll(&end, 1, 0), 1);
    EXPECT_TRUE(end.revents & POLLHUP) << "the started program holds the pipe's writing end";
    ::close(ends[0]);
    ::kill(browser, SIGKILL);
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
