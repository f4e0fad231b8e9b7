#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace testsupport {

// A message bus of the test's own (dbus-daemon with the session
// configuration, which lets any client own any name), on a socket in folder,
// for a test that stands it in for the session or the system bus. pid is 0
// or less when the daemon did not come up.
struct BusPeer {
    pid_t pid = -1;
    std::string address;
    std::filesystem::path log;
};

BusPeer StartBus(const std::filesystem::path& folder);

// Points the session and the system bus of this process at buses of the
// process, started at the first call and ended with the process (the
// system bus at none when there is to be none). libdbus reads both
// addresses once, at the process's first connection to either, and Qt
// keeps each of the two connections it makes, so every later call gets
// what the first chose: false when that was not the system bus asked for.
enum class SystemBus { Any, Present, Absent };
bool UseProcessBuses(SystemBus system);
// The buses UseProcessBuses points at (pid 0 or less: not up).
const BusPeer& ProcessSessionBus();
const BusPeer& ProcessSystemBus();

}  // namespace testsupport
