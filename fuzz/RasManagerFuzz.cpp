// Clients of the RAS manager that are not the library: the manager runs on
// a thread of the harness, and the input's pieces (cut at "\xAA\x55") are
// each one client. A piece's first byte says what the client does: bit 0
// its rest is words (cut at blanks) sent as one frame, else raw bytes; bit 1
// it sends byte by byte; bit 2 it stalls (stays connected, unread, to the
// end of the input); bit 3 it shuts its side after sending. Bit 4 makes it
// a watcher: it sends "watch" (its rest unused) and, by the same bits, reads
// the pushes for a while, never reads them, or leaves in the middle of one;
// bit 5 makes it seventy such clients. After every input the manager must
// answer the next client at once, and a watcher's first snapshot must say
// what list says; then the harness hangs up what the clients dialed so the
// device ports are free again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "rasapi/Wire.h"
#include "rasapi/manager/Manager.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using rasapi::wire::Frame;

fs::path g_socket;

// libFuzzer's own timer interrupts a connect now and then.
int ConnectToManager()
{
    int fd = rasapi::wire::Connect(g_socket);
    for (int again = 0; fd < 0 && errno == EINTR && again < 10; ++again)
        fd = rasapi::wire::Connect(g_socket);
    return fd;
}

// The reply and the notices that follow, for a short while.
void Drain(int fd, milliseconds within)
{
    const auto until = steady_clock::now() + within;
    char buffer[4096];
    while (steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        const int left = static_cast<int>(duration_cast<milliseconds>(until - steady_clock::now()).count());
        if (::poll(&p, 1, std::max(left, 1)) <= 0)
            return;
        if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
            return;
    }
}

std::optional<Frame> Ask(const Frame& request)
{
    const int fd = ConnectToManager();
    if (fd < 0)
        return std::nullopt;
    std::optional<Frame> reply;
    if (rasapi::wire::WriteFrame(fd, request))
        reply = rasapi::wire::ReadFrame(fd, seconds(5));
    ::close(fd);
    return reply;
}

// A watch of our own: false when the manager refuses it, true once its
// latest snapshot says what list says while nothing changes; nullopt when
// they never agree.
std::optional<bool> Watched()
{
    const int fd = ConnectToManager();
    std::optional<Frame> first;
    if (fd >= 0 && rasapi::wire::WriteFrame(fd, {"watch"}))
        first = rasapi::wire::ReadFrame(fd, seconds(5));
    if (!first || (*first)[0] != "ok") {
        ::close(fd);
        return false;
    }
    Frame latest = *first;
    auto drain = [&] {
        for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 0) == 1;) {
            auto frame = rasapi::wire::ReadFrame(fd, seconds(5));
            if (!frame)
                return false;
            latest = std::move(*frame);
        }
        return true;
    };
    std::optional<bool> agreed;
    for (int round = 0; round < 200 && !agreed && drain(); ++round) {
        const Frame seen = latest;
        const auto list = Ask({"list"});
        if (!drain())
            break;
        if (list && latest == seen && list->size() <= seen.size() && std::equal(list->begin(), list->end(), seen.begin()))
            agreed = true;
        else
            std::this_thread::sleep_for(milliseconds(10));
    }
    ::close(fd);
    return agreed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path machine = fuzzsupport::MakeMachine("rasmanfuzz");
    fuzzsupport::OwnRuntimeFolder(machine);
    // Dial steps of 100 program ms each take a millisecond.
    platform::clock::SetTimeScaleForTest(0.01);
    g_socket = rasapi::wire::SocketPath();
    const int listener = fuzzsupport::ListenAt(g_socket, 64);
    std::thread([root = platform::PlatformRoot(), listener] {
        rasapi::Manager manager(root);
        manager.run(listener, g_socket);
        // Idle for half a minute or told to quit: the harness ends with it.
        std::_Exit(0);
    }).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> pieces = fuzzsupport::Pieces(data, size);
    if (pieces.size() > 16)
        return 0;

    std::vector<int> stalled;
    for (const std::string& piece : pieces) {
        if (piece.empty())
            continue;
        const uint8_t how = static_cast<uint8_t>(piece[0]);
        std::string bytes = piece.substr(1);
        if (how & 1) {
            const Frame frame = fuzzsupport::Words(bytes);
            // The harness's own way out; nothing a client may not do, but
            // it would end the run.
            if (!frame.empty() && frame[0] == "quit")
                continue;
            bytes = fuzzsupport::EncodeFrame(frame);
        }
        if (how & 16)
            bytes = fuzzsupport::EncodeFrame({"watch"});
        for (int copies = how & 32 ? 70 : 1; copies > 0; --copies) {
            const int fd = ConnectToManager();
            if (fd < 0) {
                std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
                std::abort();
            }
            fuzzsupport::SendAsClient(fd, bytes, how & 2, how & 8);
            if (how & 4) {
                stalled.push_back(fd);
                continue;
            }
            if (copies == 1)
                Drain(fd, milliseconds(300));
            ::close(fd);
        }
    }

    // Served at once while the stalled clients still hold their sockets.
    const auto asked = steady_clock::now();
    auto hello = Ask({"hello"});
    if (!hello || hello->size() != 2 || (*hello)[0] != "ok" || steady_clock::now() - asked > seconds(3))
        std::abort();
    // A watch of our own (refused, perhaps, while watchers hold every place)
    // agrees with list.
    if (!Watched())
        std::abort();
    for (int fd : stalled)
        ::close(fd);
    // The places of the watchers that left are free again soon after.
    for (int round = 0;; ++round) {
        auto ok = Watched();
        if (!ok)
            std::abort();
        if (*ok)
            break;
        if (round == 100)
            std::abort();
        std::this_thread::sleep_for(milliseconds(20));
    }

    // Whatever the clients dialed is hung up, and the manager lets it go.
    for (int round = 0;; ++round) {
        auto list = Ask({"list"});
        if (!list || list->size() < 2 || (*list)[0] != "ok") {
            std::fprintf(stderr, "list: %s\n", list ? (*list)[0].c_str() : std::strerror(errno));
            if (list && list->size() > 1)
                std::fprintf(stderr, "list: %s\n", (*list)[1].c_str());
            std::abort();
        }
        const uint32_t count = rasapi::wire::ToNum((*list)[1]);
        if (count == 0)
            break;
        if (list->size() != 2 + 9 * static_cast<size_t>(count) || round == 200)
            std::abort();
        for (uint32_t i = 0; i < count; ++i)
            Ask({"hangup", (*list)[2 + 9 * i]});
        std::this_thread::sleep_for(milliseconds(10));
    }
    return 0;
}
