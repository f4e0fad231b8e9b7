#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rasapi/RasApi.h"
#include "rasapi/Wire.h"

// The library's side of the manager service: one request per socket, the
// service started from the library's folder when nobody answers.
namespace rasapi {

// The reply; nullopt when the manager cannot be reached or started (711) or
// leaves the request unanswered for several seconds (638).
std::optional<wire::Frame> AskManager(const wire::Frame& request);

// Sends a dial request and leaves the socket open for the notices that
// follow. Returns the socket (reply read into reply), or -1 (as AskManager).
int OpenDialSession(const wire::Frame& request, wire::Frame& reply);

// A question of list or status HANDLE answered from what the manager keeps
// this process told of (its watch, begun by the first question), as the
// manager would answer it at this moment; anything else, or when the manager
// keeps no watch, asked as AskManager does.
std::optional<wire::Frame> AskWatched(const wire::Frame& question);

// The RAS error of the calling thread's last request that got no reply:
// ERROR_RASMAN_CANNOT_INITIALIZE or ERROR_REQUEST_TIMEOUT.
DWORD UnansweredCode();

// The folder of librasapi32.so: rasmand and librasdlg.so sit beside it.
std::filesystem::path LibraryFolder();

// The RAS result of a reply: 0 for "ok", the code of "err CODE".
DWORD ReplyCode(const wire::Frame& reply);

// A connection as the manager lists it, for tools and the other stand-ins
// (the traffic meter finds a connection's network interface here).
struct ListedConnection {
    HRASCONN handle = 0;
    std::string entry, deviceType, deviceName, number, interface;
    DWORD state = 0, error = 0, links = 0;
};
// nullopt when the manager cannot be reached (711).
std::optional<std::vector<ListedConnection>> ListConnections();

// Notices of the dials this process started, each read on a thread of its
// own and handed to the caller's notifier with no lock held.
void StartNotices(int fd, HRASCONN handle, DWORD notifierType, void* notifier, uintptr_t callbackId);
// After this returns no further notice of the connection reaches its notifier.
void SilenceNotices(HRASCONN handle);

}  // namespace rasapi
