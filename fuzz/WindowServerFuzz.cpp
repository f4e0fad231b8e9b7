// Clients of the window socket that are not our programs: the harness
// publishes one titled window and the input's pieces (cut at "\xAA\x55")
// are each one client of its socket. A piece's first byte says what the
// client does: bit 0 the right magic goes over the start of each request,
// bit 1 the window's number into each request's window field, bit 2 it sends
// byte by byte, bit 3 it stalls (stays connected to the end of the input),
// bit 4 it shuts its side after sending. After every input a list request
// must be answered whole, and no descriptor of the process may be left.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include "fuzz/FuzzSupport.h"
#include "platform/Debug.h"
#include "platform/Env.h"
#include "platform/MessageTarget.h"
#include "platform/WindowFinder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr uint32_t kMagic = 0x564D5731;
constexpr size_t kRequestSize = 32;

class Window : public platform::MessageTarget {
public:
    Window() : MessageTarget(Kind::TopLevel) {}
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM, platform::LPARAM) override
    {
        ++handled;
        return static_cast<platform::LRESULT>(msg) + 1;
    }
    void OnShowRequest(int) override { ++shown; }
    int handled = 0;
    int shown = 0;
};

Window* g_window = nullptr;
std::string g_socket;

int Connect()
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, g_socket.c_str(), g_socket.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        std::abort();
    return fd;
}

int OpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Serves the window's thread (sends wait for its handler) while the answer comes.
void PumpWhileReading(int fd, milliseconds within)
{
    const auto until = steady_clock::now() + within;
    char buffer[4096];
    while (steady_clock::now() < until) {
        platform::PumpWaitingMessages();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5) > 0 && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const fs::path machine = fuzzsupport::MakeMachine("windowfuzz");
    ::setenv("XDG_RUNTIME_DIR", (machine / "run").c_str(), 1);
    fs::create_directories(machine / "run");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    new QCoreApplication(*argc, *argv);
    g_window = new Window;
    g_window->SetClassName("vorlando");
    g_window->SetWindowText("Vorlando 2001");
    g_socket = (machine / "run" / ("vw-" + std::to_string(::getuid())) / (std::to_string(::getpid()) + ".sock")).string();
    if (!fs::exists(g_socket))
        std::abort();
    // The trace of a refused message opens its sink once and keeps it.
    platform::DebugOutput("window server fuzzing\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int baseline = OpenDescriptors();
    const std::vector<std::string> pieces = fuzzsupport::Pieces(data, size);
    if (pieces.size() > 16)
        return 0;

    std::vector<int> stalled;
    for (const std::string& piece : pieces) {
        if (piece.empty())
            continue;
        const uint8_t how = static_cast<uint8_t>(piece[0]);
        std::string bytes = piece.substr(1);
        const uint32_t window = static_cast<uint32_t>(g_window->GetSafeHwnd());
        for (size_t at = 0; at + kRequestSize <= bytes.size(); at += kRequestSize) {
            if (how & 1)
                std::memcpy(bytes.data() + at, &kMagic, 4);
            if (how & 2)
                std::memcpy(bytes.data() + at + 8, &window, 4);
        }
        const int fd = Connect();
        fuzzsupport::SendAsClient(fd, bytes, how & 4, how & 16);
        if (how & 8) {
            stalled.push_back(fd);
            continue;
        }
        PumpWhileReading(fd, milliseconds(200));
        ::close(fd);
    }

    // Found, with its title, while the stalled clients still hold their sockets.
    const auto asked = steady_clock::now();
    const std::vector<platform::WindowInfo> found = [] {
        // Our own window is listed from memory: ask over the socket as a stranger would.
        const int fd = Connect();
        char request[kRequestSize]{};
        const uint32_t op = 1;
        std::memcpy(request, &kMagic, 4);
        std::memcpy(request + 4, &op, 4);
        ::send(fd, request, sizeof request, MSG_NOSIGNAL);
        std::string answer;
        char buffer[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        std::vector<platform::WindowInfo> windows;
        uint32_t head[4];
        if (answer.size() < sizeof head)
            return windows;
        std::memcpy(head, answer.data(), sizeof head);
        if (head[0] == 1 && answer.size() == sizeof head + head[2] + head[3])
            windows.push_back({platform::HWND{head[1]}, 0, answer.substr(sizeof head, head[2]), {}});
        return windows;
    }();
    if (found.size() != 1 || found[0].title != "Vorlando 2001" || steady_clock::now() - asked > seconds(3))
        std::abort();
    for (int fd : stalled)
        ::close(fd);

    // Every client's socket is let go: at once for those that ended, within
    // the arrival time for those that stalled. A few descriptors the
    // process opens once, when first needed, stay; a leak grows past them.
    const auto until = steady_clock::now() + seconds(3);
    while (OpenDescriptors() > baseline && steady_clock::now() < until) {
        platform::PumpWaitingMessages();
        std::this_thread::sleep_for(milliseconds(5));
    }
    static const int first = baseline;
    baseline = std::max(baseline, OpenDescriptors());
    if (baseline > first + 16)
        std::abort();
    return 0;
}
