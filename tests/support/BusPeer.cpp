#include "tests/support/BusPeer.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace testsupport {

namespace {

// The daemon makes its socket file a moment before it listens on it: a
// client that came in between would be refused.
bool Accepts(const std::filesystem::path& socket)
{
    sockaddr_un a{};
    const std::string path = socket.string();
    if (path.size() >= sizeof a.sun_path)
        return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, path.size());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

BusPeer StartBus(const std::filesystem::path& folder)
{
    BusPeer bus;
    const std::filesystem::path socket = folder / "bus";
    bus.address = "unix:path=" + socket.string();
    bus.log = folder / "bus.log";
    bus.pid = StartTool({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus.address}, bus.log);
    if (bus.pid <= 0)
        return bus;
    // A real daemon coming up on a loaded machine: a generous real-time bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Accepts(socket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Accepts(socket))
        EndPeerProcess(bus.pid);
    return bus;
}

namespace {

struct KeptBus {
    explicit KeptBus(const std::string& name)
    {
        const std::filesystem::path folder = TestRoot() / ("bus-" + name);
        std::filesystem::create_directories(folder);
        peer = StartBus(folder);
    }
    ~KeptBus() { EndPeerProcess(peer.pid); }
    BusPeer peer;
};

}  // namespace

const BusPeer& ProcessSessionBus()
{
    static KeptBus bus("session");
    return bus.peer;
}

const BusPeer& ProcessSystemBus()
{
    static KeptBus bus("system");
    return bus.peer;
}

bool UseProcessBuses(SystemBus system)
{
    static SystemBus chosen = SystemBus::Any;
    if (chosen == SystemBus::Any) {
        chosen = system == SystemBus::Absent ? SystemBus::Absent : SystemBus::Present;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ProcessSessionBus().address.c_str(), 1);
        const std::string none = "unix:path=" + (TestRoot() / "no-system-bus").string();
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS",
                 chosen == SystemBus::Present ? ProcessSystemBus().address.c_str() : none.c_str(), 1);
    }
    return system == SystemBus::Any || system == chosen;
}

}  // namespace testsupport
