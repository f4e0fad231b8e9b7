// The RAS library against something broken where the manager's socket is:
// a server of the harness answers each connection with the next of the
// input's pieces (cut at "\xAA\x55") as raw bytes, then closes. The
// library's calls that ask the manager run in turn, a dial waiting for its
// end and one with a notifier among them; each must come back.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "platform/Env.h"
#include "rasapi/RasApi.h"
#include "rasapi/Wire.h"

namespace {

namespace fs = std::filesystem;

std::mutex g_lock;
std::vector<std::string> g_pieces;
size_t g_next = 0;

void Serve(int listener)
{
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        // The request first, as the manager reads it.
        (void)rasapi::wire::ReadFrame(fd, std::chrono::seconds(2));
        std::string answer;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            if (g_next < g_pieces.size())
                answer = g_pieces[g_next++];
        }
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

DWORD Notify(uintptr_t, DWORD, HRASCONN, UINT, RASCONNSTATE, DWORD, DWORD) { return 1; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path machine = fuzzsupport::MakeMachine("rasclientfuzz");
    fuzzsupport::OwnRuntimeFolder(machine);
    const int listener = fuzzsupport::ListenAt(rasapi::wire::SocketPath(), 16);
    std::thread(Serve, listener).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_pieces = fuzzsupport::Pieces(data, size);
        g_next = 0;
    }
    RASCONNSTATUS status{};
    status.dwSize = sizeof status;
    RasGetConnectStatusA(0x10010, &status);
    RAS_STATS stats{};
    stats.dwSize = sizeof stats;
    RasGetConnectionStatistics(0x10010, &stats);
    HRASCONN sub = 0;
    RasGetSubEntryHandleA(0x10010, 2, &sub);
    RASCONN connections[4]{};
    connections[0].dwSize = sizeof(RASCONN);
    DWORD bytes = sizeof connections, count = 0;
    RasEnumConnectionsA(connections, &bytes, &count);
    RasHangUpA(0x10010);
    // No entry: a plain call on the machine's first modem.
    RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    std::strcpy(params.szPhoneNumber, "0192");
    HRASCONN dialed = 0;
    RasDialA(nullptr, nullptr, &params, 0, nullptr, &dialed);
    RasDialA(nullptr, nullptr, &params, 2, reinterpret_cast<void*>(&Notify), &dialed);
    if (dialed)
        RasHangUpA(dialed);
    return 0;
}
