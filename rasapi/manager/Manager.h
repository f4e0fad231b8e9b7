#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "rasapi/Network.h"
#include "rasapi/Wire.h"

// The RAS manager of the stand-in machine: it owns every connection of the
// user, runs the dials against the simulated telephone network and answers
// the library's requests. One request per socket connection:
//   hello                                   -> ok PID
//   dial ENTRY CLASS USER PASSWORD N {SUB TYPE DEVICE NUMBER}*N
//                                           -> ok HANDLE, then on the same socket
//                                              ev SUB STATE ERROR ... and end
//   status HANDLE                           -> ok STATE ERROR TYPE DEVICE NUMBER
//   list                                    -> ok N {HANDLE ENTRY TYPE DEVICE STATE ERROR NUMBER IFACE LINKS}*N
//   subhandle HANDLE SUB                    -> ok HANDLE
//   stats HANDLE                            -> ok SENT RECEIVED BPS DURATION_MS
//   hangup HANDLE                           -> ok
//   drop HANDLE SUB ERROR                   -> ok   (the network drops the line, or one link)
//   quit                                    -> ok, and the manager ends with its connections
// Failures answer "err CODE".
namespace rasapi {

class Manager {
public:
    explicit Manager(std::filesystem::path root);
    // Serves the listening socket until the manager has nothing left to do.
    void run(int listenFd, const std::filesystem::path& socketPath);

private:
    using Clock = std::chrono::steady_clock;

    struct Link {
        uint32_t handle = 0;
        uint32_t subEntry = 1;
        std::string deviceType, deviceName, port, number;
        Rule rule;
        LinkOutcome outcome;
        uint32_t state = 0;
        uint32_t error = 0;
        bool failed = false;
        bool up = false;
        uint64_t upSince = 0;  // program ms
        uint64_t upUntil = 0;
        uint32_t bps = 0;
        std::optional<Clock::time_point> dropAt;
        uint32_t dropError = 0;
    };
    enum class Phase { Dialing, Connected, Failed, Closing };
    struct Connection {
        uint32_t handle = 0;
        std::string entry;
        int osClass = 4;
        std::string user, password;
        std::vector<Link> links;
        Phase phase = Phase::Dialing;
        uint32_t state = 0;
        uint32_t error = 0;
        pid_t dialer = 0;
        bool hangUp = false;
        std::vector<std::pair<uint32_t, uint32_t>> drops;  // requested from outside: sub-entry (0 all), error
        uint64_t connectedAt = 0;
        uint64_t endedAt = 0;
        uint32_t hangUpLag = 1000;
        std::optional<Clock::time_point> dropAt;
        std::mutex writeLock;
        int sessionFd = -1;
    };

    void serve(int fd, pid_t peer);
    wire::Frame handle(const wire::Frame& request, int fd, pid_t peer, bool& keepFd);
    wire::Frame dial(const wire::Frame& request, int fd, pid_t peer, bool& keepFd);
    wire::Frame status(uint32_t handle);
    wire::Frame list();
    wire::Frame stats(uint32_t handle);
    wire::Frame hangUp(uint32_t handle);
    wire::Frame drop(uint32_t handle, uint32_t subEntry, uint32_t error);

    void runConnection(std::shared_ptr<Connection> c);
    void dialLink(Connection& c, size_t index);
    void liveUntilClosed(const std::shared_ptr<Connection>& c);
    bool pause(Connection& c, uint32_t programMs);  // false when hung up meanwhile
    void emit(Connection& c, uint32_t subEntry, uint32_t state, uint32_t error);
    void endSession(Connection& c);
    void linkDown(Link& link, uint32_t error);
    void housekeeping(const std::filesystem::path& socketPath);

    // Under m_lock.
    std::shared_ptr<Connection> findConnection(uint32_t handle, Link** link);
    bool portInUse(const std::string& port) const;

    std::filesystem::path m_root;
    std::filesystem::path m_socketPath;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint32_t, std::shared_ptr<Connection>> m_connections;
    std::map<uint32_t, std::pair<uint32_t, size_t>> m_linkHandles;  // link handle -> connection, index
    uint32_t m_nextHandle;
    Clock::time_point m_lastActivity = Clock::now();
};

}  // namespace rasapi
