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

}  // namespace testsupport
