// The manager against clients that are not the library: stalled ones, a
// flood under a low descriptor limit, forged requests, and its own death;
// and the library against something broken in the manager's place.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "rasapi/Wire.h"
#include "tests/rasapi/RasTestSupport.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

using namespace rastest;

namespace {

pid_t ManagerPid()
{
    auto reply = rasapi::AskManager({"hello"});
    return reply && reply->size() == 2 ? static_cast<pid_t>(rasapi::wire::ToNum((*reply)[1])) : 0;
}

int ThreadsOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// Not yet reaped counts as gone: the manager is no child of ours.
bool Alive(pid_t pid) { return !testsupport::ProcessEnded(pid); }

template <class Pred>
bool WaitFor(Pred done, std::chrono::milliseconds limit = std::chrono::milliseconds(15000))
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A client that connects, sends the first two bytes of a frame and stalls.
int StalledClient()
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = rasapi::wire::SocketPath().string();
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // A full backlog answers at once here instead of blocking the test.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::send(fd, "\x10\x00", 2, MSG_NOSIGNAL) != 2) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class Manager : public RasTest {};

}  // namespace

// Hundreds of clients that never finish their request: the manager turns
// the surplus away, waits out a lack of descriptors, gives each stalled one
// up after its deadline, and the live connection stays up throughout.
TEST_F(Manager, StalledClientsLeaveTheManagerAndItsConnectionAlive)
{
    for (rlim_t limit : {rlim_t{40}, rlim_t{0}}) {
        SCOPED_TRACE(limit ? "descriptor limit " + std::to_string(limit) : "no descriptor limit");
        addEntry("Anbieter", "0192", "modem", "Standardmodem");
        HRASCONN h = dial("Anbieter");
        ASSERT_TRUE(waitForState(h, RASCS_Connected));
        // On a busy machine the first question may outlast its answer time,
        // as the later one below may.
        pid_t manager = 0;
        ASSERT_TRUE(WaitFor([&] { return (manager = ManagerPid()) > 0; }));
        if (limit) {
            rlimit low{limit, limit};
            ASSERT_EQ(::prlimit(manager, RLIMIT_NOFILE, &low, nullptr), 0);
        }

        std::vector<int> stalled;
        for (int i = 0; i < 300; ++i) {
            if (int fd = StalledClient(); fd >= 0)
                stalled.push_back(fd);
            if (i % 50 == 49)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it accept
        }
        EXPECT_GT(stalled.size(), 60u);
        // While they all still hold their sockets, the manager lets them go.
        EXPECT_TRUE(WaitFor([&] { return ThreadsOf(manager) >= 0 && ThreadsOf(manager) < 12; }))
            << ThreadsOf(manager) << " threads";
        // It answers again (a question of its own: the status comes from the watch).
        EXPECT_TRUE(WaitFor([&] { return ManagerPid() == manager; }));
        EXPECT_TRUE(Alive(manager));
        EXPECT_EQ(status(h).state, RASCS_Connected);
        for (int fd : stalled)
            ::close(fd);
        EXPECT_EQ(status(h).state, RASCS_Connected);
        EXPECT_EQ(ras.RasHangUpA(h), 0u);
        ASSERT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
        rasapi::AskManager({"quit"});
        ASSERT_TRUE(WaitFor([&] { return !Alive(manager); }));
    }
}

// A manager that dies leaves its connections in the machine's file; the
// next one, started by the next call, takes them over under their handles.
TEST_F(Manager, ARestartedManagerTakesOverTheLiveConnections)
{
    writeNetwork("[number 0192]\nrate=4000\n");
    addEntry("Anbieter", "0192", "isdn", "ISDN-Adapter", true);
    HRASCONN h = dial("Anbieter");
    // The whole bundle's notice comes once the manager has recorded the
    // connection; its first link reads connected a moment before that.
    ASSERT_TRUE(Log().waitFor([](auto& n) { return std::count(n.begin(), n.end(), Notice{0, RASCS_Connected, 0}) > 0; }));
    ASSERT_TRUE(waitForState(h, RASCS_Connected));
    RAS_STATS before{};
    before.dwSize = sizeof before;
    const uint64_t beforeAt = platform::clock::TickCount64();
    ASSERT_EQ(ras.RasGetConnectionStatistics(h, &before), 0u);
    const pid_t first = ManagerPid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return !Alive(first); }));

    Status after = status(h);
    EXPECT_EQ(after.result, 0u);
    EXPECT_EQ(after.state, RASCS_Connected);
    EXPECT_NE(ManagerPid(), first);
    auto list = connections();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].hrasconn, h);
    EXPECT_STREQ(list[0].szEntryName, "Anbieter");
    RAS_STATS stats{};
    stats.dwSize = sizeof stats;
    ASSERT_EQ(ras.RasGetConnectionStatistics(h, &stats), 0u);
    // The line's time goes on across the takeover, by no more than passed
    // here (a few milliseconds for the rounding of the two managers' clocks).
    const uint64_t passed = platform::clock::TickCount64() - beforeAt;
    EXPECT_GE(stats.dwConnectDuration, before.dwConnectDuration);
    EXPECT_LE(stats.dwConnectDuration, before.dwConnectDuration + passed + 100);
    EXPECT_GE(stats.dwBytesRcved, before.dwBytesRcved);
    EXPECT_EQ(stats.dwBps, 128000u);  // both links came back

    // Hung up, it stays gone for the manager after the next.
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
    ASSERT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));
    const pid_t second = ManagerPid();
    ASSERT_EQ(::kill(second, SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return !Alive(second); }));
    EXPECT_TRUE(connections().empty());
}

// A request straight to the socket cannot smuggle a line into the
// manager's files: names and numbers are checked as the phone book checks them.
TEST_F(Manager, ForgedNamesAndNumbersAreRefused)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    auto dial = [](const std::string& entry, const std::string& user, const std::string& number) {
        auto reply = rasapi::AskManager({"dial", entry, "4", user, "pw", "1", "1", "modem", "Standardmodem", number});
        return reply ? rasapi::ReplyCode(*reply) : 711u;
    };
    EXPECT_EQ(dial("Anbieter\nBoese;0900123;Standardmodem;x", "anna", "0192"), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(dial("[Anbieter]", "anna", "0192"), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(dial("Anbieter", "anna\nBoese;0900123;Standardmodem;x", "0192"),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(dial("Anbieter", "anna", "0192\r\nBoese;0900123"), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(testsupport::ReadFile(rasapi::DialedLogFile()), "");
}

// The manager that a question starts lives on after it, and keeps none of
// the asking process's descriptors: a pipe another thread has open beside
// the start (libdbus reads its bus helper's answer from one, made without
// close-on-exec) would not see its end while the manager runs, and its
// reader would wait for good.
TEST_F(Manager, KeepsNoneOfTheStartingProcesssDescriptors)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_GT(ManagerPid(), 0);
    ::close(ends[1]);
    pollfd end{ends[0], POLLIN, 0};
    EXPECT_EQ(::poll(&end, 1, 0), 1);
    EXPECT_TRUE(end.revents & POLLHUP) << "the manager holds the pipe's writing end";
    ::close(ends[0]);
}

// The manager holds the logins of its dials: it writes no core file unless
// a developer asks for them.
TEST_F(Manager, WritesNoCoreFileUnlessADeveloperAsks)
{
    testsupport::CoreFilesAllowed cores;
    if (cores.limit() == 0)
        GTEST_SKIP() << "core files are off for this user";
    for (bool developer : {false, true}) {
        if (developer)
            ::setenv("PLATFORM_CORE_DUMPS", "1", 1);
        const pid_t manager = ManagerPid();
        ASSERT_GT(manager, 0);
        // A core file takes more than one byte.
        EXPECT_EQ(testsupport::CoreFileLimit(manager), developer ? std::to_string(cores.limit()) : "1");
        rasapi::AskManager({"quit"});
        ASSERT_TRUE(WaitFor([&] { return !Alive(manager); }));
    }
    ::unsetenv("PLATFORM_CORE_DUMPS");
}

// A signal that comes while the connect to the manager waits (its backlog
// full: the manager is busy accepting others) does not end the connect: it
// goes on and is through once the manager takes it.
TEST_F(Manager, AnInterruptedConnectGoesOn)
{
    const std::string path =
        (rasapi::wire::SocketPath().parent_path() / ("interrupted-" + std::to_string(::getpid()) + ".sock")).string();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    ASSERT_FALSE(waiting.empty());

    struct sigaction quiet {}, before {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;  // no restart: the call itself sees the signal
    ASSERT_EQ(::sigaction(SIGUSR2, &quiet, &before), 0);
    std::atomic<int> connected{-2};
    std::thread connecting([&] { connected = rasapi::wire::Connect(path); });
    for (int i = 0; i < 20 && connected == -2; ++i) {
        ::pthread_kill(connecting.native_handle(), SIGUSR2);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(connected, -2) << "the connect ended before the manager took it";

    std::vector<int> taken;
    EXPECT_TRUE(WaitFor([&] {
        for (int fd; (fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            taken.push_back(fd);
        return connected != -2;
    }));
    connecting.join();
    EXPECT_GE(connected, 0);
    if (connected >= 0)
        ::close(connected);
    ::sigaction(SIGUSR2, &before, nullptr);
    for (int fd : waiting)
        ::close(fd);
    for (int fd : taken)
        ::close(fd);
    ::close(listener);
    ::unlink(path.c_str());
}

namespace {

// The manager in a control group of its own whose limit on threads the test
// sets, as a machine at its process limit has it; Made() is false where the
// machine lets the test make none.
class ThreadLimit {
public:
    explicit ThreadLimit(pid_t pid) : m_pid(pid)
    {
        m_folder = "/sys/fs/cgroup/pids/rastest-" + std::to_string(::getpid());
        ::rmdir(m_folder.c_str());
        if (::mkdir(m_folder.c_str(), 0755) != 0)
            return;
        m_made = Write(m_folder + "/pids.max", "max") && Write(m_folder + "/cgroup.procs", std::to_string(pid));
    }
    ~ThreadLimit()
    {
        if (m_made && Alive(m_pid))
            Write("/sys/fs/cgroup/pids/cgroup.procs", std::to_string(m_pid));
        ::rmdir(m_folder.c_str());
    }
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;

    bool Made() const { return m_made; }
    // Room for this many threads beside those running now; -1 for no limit.
    bool Allow(int more)
    {
        if (more < 0)
            return Write(m_folder + "/pids.max", "max");
        std::ifstream current(m_folder + "/pids.current");
        int running = 0;
        return current >> running && Write(m_folder + "/pids.max", std::to_string(running + more));
    }

private:
    static bool Write(const std::string& file, const std::string& text)
    {
        std::ofstream out(file);
        out << text << std::flush;
        return static_cast<bool>(out);
    }
    pid_t m_pid;
    std::string m_folder;
    bool m_made = false;
};

}  // namespace

// The machine gives the manager no thread for a dial (its process limit is
// reached): the dial is refused with an error and the manager serves on,
// with the line it has up. A bundle whose second link gets no thread of its
// own dials that link on the line's thread.
TEST_F(Manager, ADialWithoutAThreadIsRefusedAndTheOtherLinesServedOn)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    addEntry("B\xc3\xbcndel", "0193", "isdn", "ISDN-Adapter", true);
    HRASCONN up = dial("Anbieter");
    ASSERT_TRUE(waitForState(up, RASCS_Connected));
    const pid_t manager = ManagerPid();
    ASSERT_GT(manager, 0);
    ThreadLimit limit(manager);
    if (!limit.Made())
        GTEST_SKIP() << "no control group for the manager on this machine";

    // The request's own thread, and none for the line.
    ASSERT_TRUE(limit.Allow(1));
    RASDIALPARAMS p = dialParams("B\xc3\xbcndel");
    HRASCONN refused = 0;
    EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 2, reinterpret_cast<void*>(&Notifier2), &refused),
              static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    EXPECT_TRUE(Alive(manager));
    EXPECT_EQ(ManagerPid(), manager);
    EXPECT_EQ(status(up).state, RASCS_Connected);
    EXPECT_EQ(connections().size(), 1u);

    // The request's and the line's, and none for the second link.
    ASSERT_TRUE(limit.Allow(2));
    HRASCONN bundle = dial("B\xc3\xbcndel");
    EXPECT_TRUE(waitForState(bundle, RASCS_Connected));
    ASSERT_TRUE(limit.Allow(-1));
    EXPECT_EQ(ManagerPid(), manager);
    EXPECT_EQ(connections().size(), 2u);
    EXPECT_EQ(ras.RasHangUpA(bundle), 0u);
    EXPECT_EQ(ras.RasHangUpA(up), 0u);
}

// A machine that belongs to a process ends with it: the manager of a test
// that was killed with a line up neither runs on nor keeps the line.
TEST_F(Manager, EndsWithTheProcessItsMachineBelongsTo)
{
    if (int fd = rasapi::wire::Connect(rasapi::wire::SocketPath()); fd >= 0) {
        ::close(fd);
        const pid_t running = ManagerPid();
        rasapi::AskManager({"quit"});
        ASSERT_TRUE(WaitFor([&] { return !Alive(running); }));
    }
    const pid_t owner = testsupport::StartTool({"sleep", "600"}, testsupport::TestRoot() / "owner.log");
    ASSERT_GT(owner, 0);
    const std::string ours = std::getenv("PLATFORM_OWNER_PID") ? std::getenv("PLATFORM_OWNER_PID") : "";
    ::setenv("PLATFORM_OWNER_PID", std::to_string(owner).c_str(), 1);
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    const bool connected = waitForState(h, RASCS_Connected);
    const pid_t manager = ManagerPid();
    ::setenv("PLATFORM_OWNER_PID", ours.c_str(), 1);
    ASSERT_TRUE(connected);
    ASSERT_GT(manager, 0);

    ASSERT_EQ(::kill(owner, SIGKILL), 0);
    int status = 0;
    ::waitpid(owner, &status, 0);
    EXPECT_TRUE(WaitFor([&] { return !Alive(manager); }));
    EXPECT_TRUE(connections().empty());
}

// The library keeps what the manager has told it of the connections and
// answers the questions of the program's connection watch from it: a manager
// that is stopped still has them answered, and every change, by this process
// or another, by the manager's end or its successor, is seen by the very next
// question.
TEST_F(Manager, QuestionsAreAnsweredFromTheWatchAndSeeEveryChangeAtOnce)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    addEntry("Fremd", "0193", "isdn", "ISDN-Adapter");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(waitForState(h, RASCS_Connected));
    ASSERT_EQ(connections().size(), 1u);
    const pid_t manager = ManagerPid();
    ASSERT_GT(manager, 0);

    // A question that reached the stopped manager would time out (638).
    ASSERT_EQ(::kill(manager, SIGSTOP), 0);
    const Status stopped = status(h);
    const Status unknown = status(h + 0x1000);
    const size_t listed = connections().size();
    ::kill(manager, SIGCONT);
    EXPECT_EQ(stopped.result, 0u);
    EXPECT_EQ(stopped.state, RASCS_Connected);
    EXPECT_EQ(unknown.result, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(listed, 1u);

    ASSERT_EQ(RunTool({"rasphone", "dial", "Fremd"}).exitCode, 0);
    auto list = connections();
    ASSERT_EQ(list.size(), 2u);
    const HRASCONN other = std::string(list[0].szEntryName) == "Fremd" ? list[0].hrasconn : list[1].hrasconn;
    EXPECT_EQ(status(other).state, RASCS_Connected);
    // Hung up, a line reads disconnected for a moment, then its handle is gone.
    auto down = [&](HRASCONN line) {
        const Status s = status(line);
        return s.result == ERROR_INVALID_HANDLE || (s.result == 0 && s.state == RASCS_Disconnected);
    };
    ASSERT_EQ(RunTool({"rasphone", "hangup", "Fremd"}).exitCode, 0);
    EXPECT_EQ(connections().size(), 1u);
    EXPECT_TRUE(down(other));

    EXPECT_EQ(ras.RasHangUpA(h), 0u);
    EXPECT_TRUE(connections().empty());
    EXPECT_TRUE(down(h));
    EXPECT_TRUE(waitForResult(h, ERROR_INVALID_HANDLE));

    h = dial("Anbieter");
    ASSERT_TRUE(waitForState(h, RASCS_Connected));
    rasapi::AskManager({"quit"});
    EXPECT_TRUE(connections().empty());
    ASSERT_TRUE(WaitFor([&] { return !Alive(manager); }));
    EXPECT_TRUE(connections().empty());
    EXPECT_NE(ManagerPid(), manager);
}

namespace {

// Watches taken by hand, as another program of the user would, until the
// manager refuses one: their sockets.
std::vector<int> TakeEveryWatch()
{
    std::vector<int> taken;
    for (int i = 0; i < 200; ++i) {
        const int fd = rasapi::wire::Connect(rasapi::wire::SocketPath());
        std::optional<rasapi::wire::Frame> reply;
        if (fd >= 0 && rasapi::wire::WriteFrame(fd, {"watch"}))
            reply = rasapi::wire::ReadFrame(fd, std::chrono::seconds(10));
        if (!reply || (*reply)[0] != "ok") {
            ::close(fd);
            break;
        }
        taken.push_back(fd);
    }
    return taken;
}

void CloseAll(const std::vector<int>& fds)
{
    for (int fd : fds)
        ::close(fd);
}

}  // namespace

// A manager with every watch taken is asked question by question, and asked
// for a watch again only a second of program time later: the program's
// connection watch asks several times a second.
TEST_F(Manager, AFullManagerIsAskedForAWatchAgainASecondLater)
{
    platform::clock::Pin(platform::clock::Now());
    const pid_t first = ManagerPid();
    ASSERT_GT(first, 0);
    const std::vector<int> held = TakeEveryWatch();
    ASSERT_FALSE(held.empty());
    EXPECT_TRUE(connections().empty());  // refused a watch, answered all the same

    // Each step ends the manager (and the watches with it): the next
    // question starts a new one, with every watch free.
    auto endManager = [&](pid_t pid) {
        rasapi::AskManager({"quit"});
        ASSERT_TRUE(WaitFor([&] { return !Alive(pid); }));
    };
    endManager(first);
    CloseAll(held);

    platform::clock::Advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(connections().empty());
    const pid_t second = ManagerPid();
    ASSERT_NE(second, first);
    const std::vector<int> freeWithin = TakeEveryWatch();
    endManager(second);
    CloseAll(freeWithin);

    platform::clock::Advance(std::chrono::milliseconds(2));
    EXPECT_TRUE(connections().empty());
    const std::vector<int> freeAfter = TakeEveryWatch();
    CloseAll(freeAfter);
    EXPECT_EQ(freeAfter.size(), freeWithin.size() - 1) << "the library took no watch after the second";
    EXPECT_EQ(freeWithin.size(), held.size()) << "the library took a watch within the second";
}

// A dialer that goes before it has read the dial's answer: the manager
// hangs the line up, and its watchers learn of it as soon as any other
// question can, not once the line's own thread comes round to it.
TEST_F(Manager, ADialerThatLeftBeforeTheAnswerIsSeenHungUpByTheWatch)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    ASSERT_GT(ManagerPid(), 0);
    const int watcher = rasapi::wire::Connect(rasapi::wire::SocketPath());
    ASSERT_GE(watcher, 0);
    ASSERT_TRUE(rasapi::wire::WriteFrame(watcher, {"watch"}));
    ASSERT_TRUE(rasapi::wire::ReadFrame(watcher, std::chrono::seconds(10)));
    // The handle of the first line a snapshot lists (the list's first field), 0 for none.
    auto listed = [](const rasapi::wire::Frame& f) { return f.size() > 2 && f[1] != "0" ? f[2] : std::string(); };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Gone for the answer before it asks: the answer cannot be written.
        const int dialer = rasapi::wire::Connect(rasapi::wire::SocketPath());
        ASSERT_GE(dialer, 0);
        ::shutdown(dialer, SHUT_RD);
        ASSERT_TRUE(rasapi::wire::WriteFrame(
            dialer, {"dial", "Anbieter", "0", "", "", "1", "1", "modem", "Standardmodem", "0192"}));
        std::string handle;
        while (handle.empty()) {
            auto frame = rasapi::wire::ReadFrame(watcher, std::chrono::seconds(10));
            ASSERT_TRUE(frame);
            handle = listed(*frame);
        }
        // Once the manager says the line is down, the watch says so too.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            auto direct = rasapi::AskManager({"status", handle});
            ASSERT_TRUE(direct);
            if ((*direct)[0] != "ok" || rasapi::wire::ToNum((*direct)[1]) == RASCS_Disconnected)
                break;
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the line was not hung up";
        }
        ::close(dialer);
        pollfd p{watcher, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 0), 1) << "the watch still shows the line as dialing";
        std::string last = handle;
        while (::poll(&p, 1, 0) == 1) {
            auto frame = rasapi::wire::ReadFrame(watcher, std::chrono::seconds(10));
            ASSERT_TRUE(frame);
            last = listed(*frame);
        }
        EXPECT_EQ(last, "");
        // Its handle gone, the next round's line is told apart from it.
        ASSERT_TRUE(WaitFor([&] {
            auto s = rasapi::AskManager({"status", handle});
            return s && (*s)[0] != "ok";
        }));
    }
    ::close(watcher);
}

namespace {

// Stands where the manager's socket is and answers every request with the
// frames given, as they stand, then closes; stalled, it keeps the request's
// socket open without a further word until the client gives up; flooding,
// it sends the last frame again and again, as fast as the client reads.
class ScriptedManager {
public:
    enum class Then { Close, Stall, Flood };
    explicit ScriptedManager(std::vector<std::string> frames, bool stalled = false)
        : ScriptedManager(std::move(frames), stalled ? Then::Stall : Then::Close)
    {
    }
    ScriptedManager(std::vector<std::string> frames, Then then) : m_frames(std::move(frames)), m_then(then)
    {
        const std::string path = rasapi::wire::SocketPath().string();
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        ::unlink(path.c_str());
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(m_fd, 4) == 0;
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client < 0)
                    return;
                ++m_clients;
                m_served.emplace_back([this, client] { serve(client); });
            }
        });
    }
    ~ScriptedManager()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        for (std::thread& t : m_served)
            t.join();
        ::close(m_fd);
        ::unlink(rasapi::wire::SocketPath().c_str());
    }
    bool ok() const { return m_ok; }
    int clients() const { return m_clients; }

    static std::string Frame(const rasapi::wire::Frame& frame)
    {
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
        rasapi::wire::WriteFrame(pair[0], frame);
        ::close(pair[0]);
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(pair[1], buffer, sizeof buffer, 0)) > 0;)
            bytes.append(buffer, static_cast<size_t>(n));
        ::close(pair[1]);
        return bytes;
    }

private:
    void serve(int client)
    {
        // Short, so that the writer sees the end of the test.
        const timeval wait{0, 50000};
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        rasapi::wire::ReadFrame(client, std::chrono::seconds(10));
        for (const std::string& f : m_frames)
            ::send(client, f.data(), f.size(), MSG_NOSIGNAL);
        // Ten seconds at most: a client that never stops reading must not hold the test.
        const auto floodUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string f;
        for (int i = 0; m_then == Then::Flood && i < 1000 && !m_frames.empty(); ++i)
            f += m_frames.back();  // many at a time: faster than any reader
        for (size_t at = 0; !f.empty() && !m_stop && std::chrono::steady_clock::now() < floodUntil;) {
            const ssize_t n = ::send(client, f.data() + at, f.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN)
                break;
            if (n > 0)
                at = (at + static_cast<size_t>(n)) % f.size();
        }
        while (m_then == Then::Stall && !m_stop) {
            pollfd p{client, POLLIN, 0};
            char byte = 0;
            if (::poll(&p, 1, 50) > 0 && ::recv(client, &byte, 1, 0) <= 0)
                break;
        }
        ::close(client);
    }

    std::vector<std::string> m_frames;
    Then m_then = Then::Close;
    int m_fd = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_clients{0};
    std::thread m_thread;
    std::vector<std::thread> m_served;
};

}  // namespace

// Something broken in the manager's place (another program of the user
// on its socket, a manager of another build) sends frames that hold no
// command: the dial's notices end there, and the dialer goes on.
TEST_F(Manager, FramesWithoutACommandEndTheNoticesAndNothingElse)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    const std::string empty("\x04\x00\x00\x00\x00\x00\x00\x00", 8);
    const std::vector<std::string> script = {ScriptedManager::Frame({"ok", "65552"}),
                                             ScriptedManager::Frame({"ev", "1", "0", "0"}), empty,
                                             ScriptedManager::Frame({"ev", "1", "1", "0"}),
                                             ScriptedManager::Frame({"end"})};
    {
        SCOPED_TRACE("with a notifier");
        ScriptedManager manager(script);
        ASSERT_TRUE(manager.ok());
        HRASCONN h = 0;
        RASDIALPARAMS p = dialParams("Anbieter");
        ASSERT_EQ(ras.RasDialA(nullptr, nullptr, &p, 2, reinterpret_cast<void*>(&Notifier2), &h), 0u);
        EXPECT_EQ(h, 65552u);
        EXPECT_TRUE(Log().waitFor([](const auto& n) { return !n.empty(); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(Log().all(), (std::vector<Notice>{{1, 0, 0}}));
    }
    {
        SCOPED_TRACE("waiting for the dial's end");
        ScriptedManager manager(script);
        ASSERT_TRUE(manager.ok());
        HRASCONN h = 0;
        RASDIALPARAMS p = dialParams("Anbieter");
        EXPECT_EQ(ras.RasDialA(nullptr, nullptr, &p, 2, nullptr, &h), 0u);
    }
}

// A manager that takes the request and then says nothing (stuck, or
// something else on its socket): the library gives up after its limit with
// 638, and its caller, the dialer's window among them, goes on.
TEST_F(Manager, AStalledManagerIsGivenUpWithATimeout)
{
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    const std::vector<std::pair<const char*, std::function<DWORD()>>> calls = {
        {"status", [&] { return status(0x10000).result; }},
        {"list",
         [&] {
             RASCONN list[4]{};
             list[0].dwSize = sizeof(RASCONN);
             DWORD size = sizeof list, count = 0;
             return ras.RasEnumConnectionsA(list, &size, &count);
         }},
        {"dial",
         [&] {
             HRASCONN h = 0;
             RASDIALPARAMS p = dialParams("Anbieter");
             return ras.RasDialA(nullptr, nullptr, &p, 2, nullptr, &h);
         }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        ScriptedManager manager({}, true);
        ASSERT_TRUE(manager.ok());
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(call(), static_cast<DWORD>(ERROR_REQUEST_TIMEOUT));
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    }
}

// Something in the manager's place that keeps the watch's socket full, or
// stops in the middle of an answer or of a snapshot: every question is
// answered from what had come when it was asked, or given up with 638 after
// one limit, without asking again.
TEST_F(Manager, AWatchThatFloodsOrStallsHoldsNoQuestion)
{
    const std::string snapshot =
        ScriptedManager::Frame({"ok", "1", "65552", "Anbieter", "modem", "Standardmodem", "8192", "0", "0192", "ppp0",
                                "1", "1", "65552", "8192", "0", "modem", "Standardmodem", "0192"});
    const std::string half = snapshot.substr(0, snapshot.size() / 2);
    const std::vector<std::pair<const char*, std::vector<std::string>>> stalls = {
        {"the watch's first answer cut short", {half}},
        // In one piece: the half is there when the next question comes.
        {"a snapshot cut short after the first", {snapshot + half}},
    };
    for (const auto& [name, frames] : stalls) {
        SCOPED_TRACE(name);
        ScriptedManager manager(frames, ScriptedManager::Then::Stall);
        ASSERT_TRUE(manager.ok());
        if (frames[0].size() > snapshot.size()) {
            EXPECT_EQ(status(65552).state, RASCS_Connected);
        }
        EXPECT_EQ(status(65552).result, static_cast<DWORD>(ERROR_REQUEST_TIMEOUT));
        EXPECT_EQ(manager.clients(), 1);
    }
    // Last, since what it sends stays readable after it has gone.
    {
        SCOPED_TRACE("a flood of snapshots");
        // The limit on the real clock: the questions here wait for none, and
        // on a loaded machine the reading of a full socket, or the flooder's
        // rest of a snapshot, can take longer than the fast clock's limit.
        platform::clock::SetTimeScaleForTest(1.0);
        ScriptedManager manager({snapshot}, ScriptedManager::Then::Flood);
        ASSERT_TRUE(manager.ok());
        for (int i = 0; i < 3; ++i) {
            const auto asked = std::chrono::steady_clock::now();
            const std::vector<RASCONN> listed = connections();
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_EQ(listed[0].hrasconn, 65552u);
            EXPECT_EQ(status(65552).state, RASCS_Connected);
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
        }
        EXPECT_EQ(manager.clients(), 1);
    }
}

// Clients that stall in the middle of their request hold every place the
// manager has for requests: the library's questions, which need no place
// of their own, are still answered at once.
TEST_F(Manager, StalledClientsCannotKeepTheQuestionsOfOthersUnanswered)
{
    // On the real clock the stalled ones hold their places for ten seconds.
    ::setenv("PLATFORM_TIME_SCALE", "1", 1);
    platform::clock::SetTimeScaleForTest(1.0);
    addEntry("Anbieter", "0192", "modem", "Standardmodem");
    HRASCONN h = dial("Anbieter");
    ASSERT_TRUE(waitForState(h, RASCS_Connected));
    const pid_t manager = ManagerPid();
    ASSERT_GT(manager, 0);

    std::vector<int> stalled;
    for (int i = 0; i < 100; ++i) {
        if (int fd = StalledClient(); fd >= 0)
            stalled.push_back(fd);
    }
    // Every place is taken once the manager has seen them all.
    EXPECT_TRUE(WaitFor([&] { return ThreadsOf(manager) >= 64; })) << ThreadsOf(manager) << " threads";
    EXPECT_EQ(status(h).result, 0u);
    EXPECT_EQ(status(h).state, RASCS_Connected);
    EXPECT_EQ(ManagerPid(), manager);
    for (int fd : stalled)
        ::close(fd);
    EXPECT_EQ(ras.RasHangUpA(h), 0u);
}
