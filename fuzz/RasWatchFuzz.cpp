// The RAS library's watch on the manager against something broken or
// hostile where the manager's socket is. A server of the harness answers a
// "watch" request with a sound snapshot (or what the input last said) and
// keeps the socket; other requests get "err 6". The input's pieces (cut at
// "\xAA\x55") are what happens on the watch socket, the first byte of each
// saying what (see Act), and after each the library is asked the list and
// two statuses. Every question must come back within two and a half answer limits,
// answered or with an error; memory is left to -rss_limit_mb.
//
// A manager that refuses the watch for good is remembered per socket, so
// every input gets a machine root (and a socket) of its own.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "rasapi/RasApi.h"
#include "rasapi/Wire.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using rasapi::wire::Frame;

fs::path g_machine;
unsigned g_round = 0;

std::mutex g_lock;
int g_listener = -1;
int g_watch = -1;                  // the server's end of the library's watch
// Ended watches, closed with their machine: the library's own sockets must
// not take their numbers while the harness may still write to them.
std::vector<int> g_ended;
fs::path g_socket;
std::string g_nextWatchReply;      // raw bytes for the next watch request, when set
bool g_haveNextWatchReply = false;

const std::string& GoodSnapshot()
{
    // Never destroyed: the server thread may still send it as the process ends.
    static const std::string& bytes = *new std::string(fuzzsupport::EncodeFrame({"ok", "1", "65552", "Net", "modem", "Modem1", "8192", "0", "0192", "ppp0",
                                             "1", "1", "65552", "8192", "0", "modem", "Modem1", "0192"}));
    return bytes;
}

void SendAll(int fd, const std::string& bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

void Serve()
{
    for (;;) {
        int listener = -1;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            listener = g_listener;
        }
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const auto request = rasapi::wire::ReadFrame(fd, seconds(2));
        if (!request || (*request)[0] != "watch") {
            SendAll(fd, fuzzsupport::EncodeFrame({"err", "6"}));
            ::close(fd);
            continue;
        }
        std::lock_guard<std::mutex> guard(g_lock);
        SendAll(fd, g_haveNextWatchReply ? g_nextWatchReply : GoodSnapshot());
        g_haveNextWatchReply = false;
        if (g_watch >= 0) {
            ::shutdown(g_watch, SHUT_RDWR);
            g_ended.push_back(g_watch);
        }
        g_watch = fd;
    }
}

int WatchFd()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_watch;
}

// The questions of the program's connection watch; each must come back in time.
void Ask()
{
    const auto limit = std::max<steady_clock::duration>(platform::clock::ToRealMs(5000), milliseconds(500));
    auto timed = [&](const char* what, auto call) {
        const auto start = steady_clock::now();
        call();
        const auto took = steady_clock::now() - start;
        if (took > 5 * limit / 2) {
            std::fprintf(stderr, "%s took %lld ms\n", what,
                         static_cast<long long>(duration_cast<milliseconds>(took).count()));
            std::abort();
        }
    };
    RASCONN connections[4]{};
    timed("list", [&] {
        connections[0].dwSize = sizeof(RASCONN);
        DWORD bytes = sizeof connections, count = 0;
        RasEnumConnectionsA(connections, &bytes, &count);
    });
    for (HRASCONN h : {HRASCONN{0x10010}, connections[0].hrasconn}) {
        timed("status", [&] {
            RASCONNSTATUS status{};
            status.dwSize = sizeof status;
            RasGetConnectStatusA(h, &status);
        });
    }
}

// A writer beside the questions: pushes while they are asked.
class Beside {
public:
    template <typename F>
    explicit Beside(F body) : m_thread([this, body] { body(m_stop); }) {}
    ~Beside()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void Act(uint8_t how, const std::string& rest)
{
    const int fd = WatchFd();
    switch (how % 8) {
    case 0:  // raw bytes, whole
        SendAll(fd, rest);
        Ask();
        break;
    case 1:  // the words as one frame: a snapshot with whatever counts
        SendAll(fd, fuzzsupport::EncodeFrame(fuzzsupport::Words(rest)));
        Ask();
        break;
    case 2: {  // a sound snapshot cut short, the rest after the questions
        const std::string& s = GoodSnapshot();
        const size_t cut = rest.empty() ? 1 : static_cast<uint8_t>(rest[0]) % s.size();
        SendAll(fd, s.substr(0, cut));
        Ask();
        SendAll(fd, s.substr(cut));
        Ask();
        break;
    }
    case 3: {  // a flood of sound snapshots, the socket kept full while the questions are asked
        std::string many;
        for (int i = 0; i < 1000; ++i)
            many += GoodSnapshot();
        // Blocking sends, as fast as the library reads; the time-out lets the
        // writer stop once the questions are through.
        const timeval wait{0, 100000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        std::atomic<bool> full{false};
        Beside flood([fd, &many, &full](const std::atomic<bool>& stop) {
            size_t at = 0;
            while (!stop) {
                const ssize_t n = ::send(fd, many.data() + at, many.size() - at, MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN)
                    break;
                if (n < 0)
                    full = true;
                else
                    at = (at + static_cast<size_t>(n)) % many.size();
            }
            full = true;
        });
        while (!full)
            std::this_thread::sleep_for(milliseconds(1));
        Ask();
        break;
    }
    case 4: {  // raw bytes trickled in while the questions are asked
        Beside trickle([fd, rest](const std::atomic<bool>& stop) {
            for (char c : rest) {
                if (stop)
                    return;
                ::send(fd, &c, 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(microseconds(200));
            }
        });
        Ask();
        break;
    }
    case 5: {  // the watch ends; the next one begins with these bytes
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_nextWatchReply = rest;
            g_haveNextWatchReply = true;
            if (g_watch >= 0)
                ::shutdown(g_watch, SHUT_RDWR);
        }
        Ask();
        break;
    }
    case 6: {  // pushes until the socket is full, the words' frame among them
        const std::string frame = fuzzsupport::EncodeFrame(fuzzsupport::Words(rest));
        const std::string good = GoodSnapshot();
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        for (int i = 0; i < 100000; ++i) {
            const std::string& bytes = i == 500 ? frame : good;
            if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) <= 0)
                break;
        }
        ::fcntl(fd, F_SETFL, flags);
        Ask();
        break;
    }
    case 7:  // nothing sent: the questions as they come
        Ask();
        break;
    }
}

void NewMachine()
{
    const fs::path root = g_machine / ("root" + std::to_string(g_round++));
    fs::create_directories(root);
    ::setenv("PLATFORM_ROOT", root.c_str(), 1);
    const fs::path path = rasapi::wire::SocketPath();
    const int listener = fuzzsupport::ListenAt(path, 16);
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_listener >= 0) {
        ::close(g_listener);
        ::unlink(g_socket.c_str());
    }
    g_listener = listener;
    g_socket = path;
    if (g_watch >= 0)
        g_ended.push_back(g_watch);
    for (int fd : g_ended)
        ::close(fd);
    g_ended.clear();
    g_watch = -1;
    g_haveNextWatchReply = false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_machine = fuzzsupport::MakeMachine("raswatchfuzz");
    fuzzsupport::OwnRuntimeFolder(g_machine);
    // The answer limit at its floor of half a second.
    platform::clock::SetTimeScaleForTest(0.01);
    NewMachine();
    std::thread(Serve).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> pieces = fuzzsupport::Pieces(data, size);
    if (pieces.size() > 24)
        return 0;
    NewMachine();
    Ask();  // the watch begun
    for (const std::string& piece : pieces) {
        if (!piece.empty())
            Act(static_cast<uint8_t>(piece[0]), piece.substr(1));
    }
    return 0;
}
