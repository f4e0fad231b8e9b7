#include "tests/support/BusPeer.h"

#include <chrono>
#include <thread>

#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"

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

}  // namespace testsupport
