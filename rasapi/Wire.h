#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// How the library and the manager service talk: over a Unix stream socket
// of the user (0600, in the runtime folder, one per machine root), in frames
// of strings: a count, then each string with its length (32 bits each, host
// order: both ends are the same machine). Both ends check that the other
// runs as the same user.
namespace rasapi::wire {

using Frame = std::vector<std::string>;

bool WriteFrame(int fd, const Frame& frame);
// nullopt for a frame cut short, too long, or without a single string.
std::optional<Frame> ReadFrame(int fd);
// The same, given up when the whole frame has not come within the time (real).
std::optional<Frame> ReadFrame(int fd, std::chrono::steady_clock::duration within);

std::string Num(uint64_t value);
uint32_t ToNum(const std::string& text);  // 0 for anything but digits

// The manager's socket for the current PLATFORM_ROOT.
std::filesystem::path SocketPath();

// True when the peer of a connected Unix socket runs as our user.
bool PeerIsOurUser(int fd, pid_t* peerPid = nullptr);

// Connects to the socket (no start); -1 when nobody answers or the peer is
// not our user.
int Connect(const std::filesystem::path& socketPath);

}  // namespace rasapi::wire
