#include "platform/WindowFinder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Debug.h"
#include "platform/Env.h"
#include "platform/LastError.h"
#include "platform/MessageTarget.h"
#include "platform/Processes.h"
#include "tests/platform/MessagesTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace platform;

namespace {

class MainWindow : public MessageTarget {
public:
    MainWindow() : MessageTarget(Kind::TopLevel) {}
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        got.push_back({msg, w, l, std::this_thread::get_id() == m_owner});
        return 0;
    }
    void OnShowRequest(int cmd) override { shows.push_back(cmd); }
    struct Got {
        UINT msg;
        WPARAM w;
        LPARAM l;
        bool onOwner;
    };
    std::vector<Got> got;
    std::vector<int> shows;

private:
    std::thread::id m_owner = std::this_thread::get_id();
};

class WindowFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        msgtest::App();
        m_root = testsupport::TestRoot();
    }
    HANDLE StartWindow(const std::string& title, const std::vector<std::string>& modes = {})
    {
        static int started = 0;  // tests of one process share the root
        m_log = (m_root / ("window-" + std::to_string(++started) + ".log")).string();
        std::vector<std::string> argv{std::string(TEST_BIN_DIR) + "/msg_window", title, m_log};
        argv.insert(argv.end(), modes.begin(), modes.end());
        HANDLE h = StartProcess(argv);
        EXPECT_FALSE(msgtest::WaitForLine(m_log, "ready").empty());
        m_helpers.push_back(h);
        return h;
    }
    void Kill(HANDLE process)
    {
        ::kill(static_cast<pid_t>(GetProcessId(process)), SIGKILL);
        WaitForSingleObject(process, 10000);
    }
    // A failed test must not leave its helpers running.
    void TearDown() override
    {
        for (HANDLE h : m_helpers) {
            if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
                Kill(h);
            CloseHandle(h);
        }
    }
    std::filesystem::path m_root;
    std::string m_log;
    std::vector<HANDLE> m_helpers;
};

TEST_F(WindowFinderTest, ASecondInstancePostsItsCommandToTheRunningWindow)
{
    MainWindow window;
    window.SetWindowText("Vorlando 2001");
    HANDLE second = StartProcess({std::string(TEST_BIN_DIR) + "/msg_post", "Vorlando 2001", "0x406", "8", "15"});
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(msgtest::PumpUntil([&] { return !window.got.empty(); }, 10000));
    DWORD code = 99;
    WaitForSingleObject(second, 10000);
    GetExitCodeProcess(second, &code);
    CloseHandle(second);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(window.got[0].msg, 0x406u);
    EXPECT_EQ(window.got[0].w, 8u);
    EXPECT_EQ(window.got[0].l, 15);
    EXPECT_TRUE(window.got[0].onOwner);
    // It also asked the window to come to the front.
    ASSERT_TRUE(msgtest::PumpUntil([&] { return !window.shows.empty(); }));
    EXPECT_EQ(window.shows[0], SW_FOREGROUND);
}

TEST_F(WindowFinderTest, NoWindowWithThatTitleMeansNothingIsPosted)
{
    MainWindow window;
    window.SetWindowText("Vorlando 2000");
    EXPECT_EQ(RunProcess({std::string(TEST_BIN_DIR) + "/msg_post", "Something Else", "0x409", "8", "15"}), 3);
    msgtest::PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(window.got.empty());
}

TEST_F(WindowFinderTest, EnumWindowsListsTitlesWithTheirProcess)
{
    MainWindow mine;
    mine.SetWindowText("Own Window");
    MainWindow untitled;  // not listed
    HANDLE other = StartWindow("Vorlando 2000");
    auto windows = EnumWindows();
    auto find = [&](const std::string& title) {
        return std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) { return w.title == title; });
    };
    ASSERT_NE(find("Own Window"), windows.end());
    EXPECT_EQ(find("Own Window")->processId, static_cast<DWORD>(::getpid()));
    ASSERT_NE(find("Vorlando 2000"), windows.end());
    EXPECT_EQ(find("Vorlando 2000")->processId, GetProcessId(other));
    EXPECT_EQ(find("Vorlando 2000")->className, "vorlando");
    EXPECT_EQ(windows.size(), 2u);
    HWND found = FindWindow("VORLANDO", "vorlando 2000");
    EXPECT_EQ(found, find("Vorlando 2000")->hwnd);
    EXPECT_EQ(FindWindow(nullptr, "Vorlando 2000"), found);  // the same handle each time
    DWORD pid = 0;
    GetWindowThreadProcessId(found, &pid);
    EXPECT_EQ(pid, GetProcessId(other));
    Kill(other);
}

TEST_F(WindowFinderTest, ASendIsAnsweredAndAnEndInsideTheHandlerCountsAsHandled)
{
    HANDLE dialer = StartWindow("Vorlando 2000", {"exit-on-470"});
    HWND hwnd = FindWindow(nullptr, "Vorlando 2000");
    ASSERT_NE(hwnd, HWND{});
    EXPECT_EQ(SendMessage(hwnd, WM_CLOSE, 1, 2), WM_CLOSE + 1);
    EXPECT_EQ(msgtest::WaitForLine(m_log, "msg 16"), "msg 16 1 2 1");
    LRESULT r = -1;
    EXPECT_TRUE(SendMessageTimeout(hwnd, 0x470, 0, 0, SMTO_NORMAL, 5000, &r));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(WaitForSingleObject(dialer, 10000), WAIT_OBJECT_0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(FindWindow(nullptr, "Vorlando 2000"), HWND{});
}

TEST_F(WindowFinderTest, AHungPeerCannotHoldTheSenderBeyondItsBound)
{
    HANDLE dialer = StartWindow("Vorlando 2000", {"hang-on-470"});
    HWND hwnd = FindWindow(nullptr, "Vorlando 2000");
    ASSERT_NE(hwnd, HWND{});
    auto start = std::chrono::steady_clock::now();
    LRESULT r = -1;
    EXPECT_FALSE(SendMessageTimeout(hwnd, 0x470, 0, 0, SMTO_NORMAL, 300, &r));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    Kill(dialer);
}

TEST_F(WindowFinderTest, ACrashedProgramLeavesNoWindowBehind)
{
    HANDLE dialer = StartWindow("Vorlando 2000");
    DWORD pid = GetProcessId(dialer);
    ASSERT_NE(FindWindow(nullptr, "Vorlando 2000"), HWND{});
    Kill(dialer);
    auto socket = XdgRuntimeDir() / ("vw-" + std::to_string(::getuid())) / (std::to_string(pid) + ".sock");
    EXPECT_TRUE(std::filesystem::exists(socket));
    EXPECT_EQ(FindWindow(nullptr, "Vorlando 2000"), HWND{});
    EXPECT_FALSE(std::filesystem::exists(socket));  // the search swept it away
}

// What another process may post: numbers our programs exchange, never a
// message whose parameters this process would take for pointers.
TEST_F(WindowFinderTest, AnotherProcessGetsOnlyTheMessagesOurProgramsExchange)
{
    StartWindow("Vorlando 2000");
    // "ready PID ADDRESS": the address of a procedure in the window's process.
    const std::string ready = msgtest::WaitForLine(m_log, "ready");
    const std::string address = ready.substr(ready.rfind(' ') + 1);
    const std::string post = std::string(TEST_BIN_DIR) + "/msg_post";
    struct Case {
        const char* msg;
        const char* wParam;
        std::string lParam;
        int exitCode;
    };
    const Case cases[] = {
        {"0x113", "1", address, 5},     // WM_TIMER: the address would be called
        {"0x40C", "1038", "12345", 5},  // read as a text
        {"0x411", "0", "12345", 5},     // read as a date
        {"0x403", "0", "1", 5},         // not one that crosses
        {"0x406", "8", "15", 0},        // a remote command, from a program beside the window's
        {"0x470", "0", "0", 0},
        {"0x10", "0", "0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunProcess({post, "Vorlando 2000", c.msg, c.wParam, c.lParam}), c.exitCode) << c.msg;
    HWND hwnd = FindWindow(nullptr, "Vorlando 2000");
    LRESULT r = -1;
    EXPECT_FALSE(SendMessageTimeout(hwnd, 0x40C, 1038, 12345, SMTO_NORMAL, 5000, &r));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 3, 0, 1), 0);
    ASSERT_FALSE(msgtest::WaitForLine(m_log, "msg 16").empty());
    std::vector<std::string> seen;
    for (const auto& line : msgtest::Lines(m_log))
        if (line.rfind("msg", 0) == 0 || line == "jumped")
            seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{"msg 1030 8 15 1", "msg 1136 0 0 1", "msg 16 0 0 1"}));
}

// A remote command makes the dialer dial: only a program of the program
// folder may give one.
TEST_F(WindowFinderTest, RemoteCommandsComeOnlyFromOurPrograms)
{
    SetProgramFolder(TEST_BIN_DIR);
    std::vector<std::string> traced;
    SetDebugSink([&](const std::string& line) { traced.push_back(line); });
    MainWindow window;
    window.SetWindowText("Vorlando 2000");
    const auto foreign = m_root / "elsewhere" / "msg_post";
    std::filesystem::create_directories(foreign.parent_path());
    std::filesystem::copy_file(std::string(TEST_BIN_DIR) + "/msg_post", foreign,
                               std::filesystem::copy_options::overwrite_existing);
    auto post = [&](const std::string& program, const char* msg) {
        int code = -1;
        std::thread run([&] { code = RunProcess({program, "Vorlando 2000", msg, "8", "15"}); });
        msgtest::PumpUntil([&] { return code != -1; }, 10000);
        run.join();
        return code;
    };
    EXPECT_EQ(post(foreign.string(), "0x407"), 5);
    EXPECT_EQ(post(foreign.string(), "0x470"), 0);  // ending the dialer is anybody's of the user
    EXPECT_EQ(post(std::string(TEST_BIN_DIR) + "/msg_post", "0x407"), 0);
    ASSERT_TRUE(msgtest::PumpUntil([&] { return window.got.size() >= 2; }));
    ASSERT_EQ(window.got.size(), 2u);
    EXPECT_EQ(window.got[0].msg, 0x470u);
    EXPECT_EQ(window.got[1].msg, 0x407u);
    SetDebugSink({});
    EXPECT_TRUE(std::any_of(traced.begin(), traced.end(), [](const std::string& line) {
        return line.find("window message 0x407 (8, 15)") != std::string::npos &&
               line.find("refused") != std::string::npos;
    }));
    SetProgramFolder({});
}

// A process of the same user whose window socket answers a window list
// with what a test scripts: the asker must take no more than a real list
// can be, whatever the list claims.
TEST_F(WindowFinderTest, AWindowListBeyondWhatARealOneCanBeIsRefused)
{
    const auto entry = [](uint32_t id, const std::string& title, const std::string& cls) {
        std::string bytes;
        for (uint32_t v : {id, static_cast<uint32_t>(title.size()), static_cast<uint32_t>(cls.size())})
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        return bytes + title + cls;
    };
    const auto list = [](uint32_t count, const std::string& entries) {
        return std::string(reinterpret_cast<const char*>(&count), sizeof count) + entries;
    };
    std::string many;
    for (uint32_t i = 0; i < 300; ++i)
        many += entry(i + 1, "Fenster " + std::to_string(i), "peer");
    struct Case {
        const char* name;
        std::string answer;
        size_t listed;
        bool refused;
    } cases[] = {
        {"a real list", list(2, entry(7, "Peer Window", "peer") + entry(8, std::string(4096, 'T'), "peer")), 2, false},
        {"a title of 64 KiB", list(1, entry(7, std::string(65536, 'T'), "peer")), 0, true},
        {"a class of 300 bytes", list(1, entry(7, "Peer Window", std::string(300, 'C'))), 0, true},
        {"300 windows", list(300, many), 0, true},
        // Claims 4096 windows of 128 KiB each and sends one.
        {"a claim of 512 MiB", list(4096, entry(7, std::string(65536, 'T'), std::string(65536, 'C'))), 0, true},
    };

    HANDLE stranger = StartProcess({"/bin/sleep", "60"});
    m_helpers.push_back(stranger);
    const auto socketPath =
        XdgRuntimeDir() / ("vw-" + std::to_string(::getuid())) / (std::to_string(GetProcessId(stranger)) + ".sock");
    std::filesystem::create_directories(socketPath.parent_path());
    std::filesystem::permissions(socketPath.parent_path(), std::filesystem::perms::owner_all);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.string().size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(listener, 4), 0);

    std::vector<std::string> traced;
    SetDebugSink([&](const std::string& line) { traced.push_back(line); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        traced.clear();
        std::thread peer([&] {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            char request[32];
            size_t got = 0;
            while (got < sizeof request) {
                const ssize_t n = ::recv(fd, request + got, sizeof request - got, 0);
                if (n <= 0)
                    break;
                got += static_cast<size_t>(n);
            }
            ::send(fd, c.answer.data(), c.answer.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        });
        const auto windows = EnumWindows();
        peer.join();
        const size_t listed = std::count_if(windows.begin(), windows.end(), [&](const WindowInfo& w) {
            return w.processId == GetProcessId(stranger);
        });
        EXPECT_EQ(listed, c.listed);
        const bool refused = std::any_of(traced.begin(), traced.end(), [](const std::string& line) {
            return line.find("window list of process") != std::string::npos &&
                   line.find("refused") != std::string::npos;
        });
        EXPECT_EQ(refused, c.refused) << ::testing::PrintToString(traced);
    }
    SetDebugSink({});
    ::close(listener);
    ::unlink(socketPath.c_str());

    // Our own side keeps its list within the bound: an overlong title is
    // listed cut, not refused.
    HANDLE other = StartWindow(std::string(5000, 'V'));
    const auto windows = EnumWindows();
    const auto found = std::find_if(windows.begin(), windows.end(),
                                    [&](const WindowInfo& w) { return w.processId == GetProcessId(other); });
    ASSERT_NE(found, windows.end());
    EXPECT_EQ(found->title, std::string(4096, 'V'));
    Kill(other);
}

}  // namespace

// Clients of the window socket that are not our programs: a flood that
// connects and never asks (again and again, as a broken client retries),
// requests cut short, garbage. The window stays found and answers a second
// start of ours while they come.
TEST_F(WindowFinderTest, StrangeClientsCannotHideTheWindowFromOurPrograms)
{
    HANDLE dialer = StartWindow("Vorlando 2000");
    const pid_t pid = static_cast<pid_t>(GetProcessId(dialer));
    ASSERT_NE(FindWindow(nullptr, "Vorlando 2000"), HWND{});
    const auto socket = XdgRuntimeDir() / ("vw-" + std::to_string(::getuid())) / (std::to_string(pid) + ".sock");
    auto descriptors = [&] {
        int n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
             it != std::filesystem::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    };
    const int before = descriptors();

    std::atomic<bool> stop{false};
    std::thread strangers([&] {
        const std::string sent[] = {std::string(), std::string("\x31\x57\x4d"), std::string(32, 'A')};
        std::deque<int> open;
        for (size_t i = 0; !stop; ++i) {
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, socket.c_str(), socket.string().size() + 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                ::send(fd, sent[i % 3].data(), sent[i % 3].size(), MSG_NOSIGNAL);
            open.push_back(fd);
            if (open.size() > 200) {
                ::close(open.front());
                open.pop_front();
            }
        }
        for (int fd : open)
            ::close(fd);
    });
    // The silent and the cut ones fill every place the window has for clients.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (descriptors() < before + 60 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(descriptors(), before + 60);

    HWND hwnd = FindWindow(nullptr, "Vorlando 2000");
    EXPECT_NE(hwnd, HWND{});
    if (hwnd != HWND{}) {
        EXPECT_EQ(SendMessage(hwnd, WM_CLOSE, 3, 4), WM_CLOSE + 1);
        EXPECT_EQ(msgtest::WaitForLine(m_log, "msg 16"), "msg 16 3 4 1");
    }
    stop = true;
    strangers.join();
    Kill(dialer);
}
