#include "tests/support/BusPeer.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace testsupport {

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
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!std::filesystem::exists(socket))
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
