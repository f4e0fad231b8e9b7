#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "rasapi/Devices.h"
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
//   watch                                   -> ok N {as list}*N M {HANDLE STATE ERROR TYPE DEVICE NUMBER}*M,
//                                              the same again on the socket at every change of it
//   subhandle HANDLE SUB                    -> ok HANDLE
//   stats HANDLE                            -> ok SENT RECEIVED BPS DURATION_MS
//   hangup HANDLE                           -> ok
//   drop HANDLE SUB ERROR                   -> ok   (the network drops the line, or one link; answered once done)
//   quit                                    -> ok, and the manager ends with its connections
// Failures answer "err CODE".
//
// A client has a few seconds to send its request, and only so many are
// served at once, so stalled clients cannot take the manager's threads or
// descriptors: beyond them the client that has taken longest over its
// request is let go, and only when every place is busy answering the next
// is refused (711). A question (hello, status, list, stats, subhandle, watch)
// that has come whole needs no place: it is answered even then. Running out
// of descriptors is waited out.
//
// A watch is what list and status would answer for every handle, sent again
// on the watcher's socket whenever it changes, before the change can be seen
// any other way (the reply to the request that made it, a dial's notice, a
// question of another client): a watcher that reads what has come on its
// socket knows what a question would have been answered. A watcher that does
// not read loses its watch, and its socket is closed. Watchers keep the
// manager from ending for idleness. The live connections are kept in the file
// "connections" of the RAS folder, and a manager that starts after one that
// died takes them over.
namespace rasapi {

class Manager {
public:
    explicit Manager(std::filesystem::path root);
    // Stops and waits for every thread of the manager.
    ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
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
        bool gone = false;  // its port was taken out of the machine
        int missingLooks = 0;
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
        pid_t hungUpBy = 0;
        std::vector<std::pair<uint32_t, uint32_t>> drops;  // requested from outside: sub-entry (0 all), error
        uint64_t connectedAt = 0;
        uint64_t endedAt = 0;
        uint32_t hangUpLag = 1000;
        std::optional<Clock::time_point> dropAt;
        std::mutex writeLock;
        int sessionFd = -1;
        // The dial's thread waits for its answer to have gone out, or for
        // the dial to have been refused.
        bool answered = false;
        bool refused = false;
    };

    // The request is read from fd unless it came already.
    void serve(int fd, pid_t peer, std::optional<wire::Frame> request = std::nullopt);
    wire::Frame handle(const wire::Frame& request, int fd, pid_t peer, bool& keepFd);
    wire::Frame dial(const wire::Frame& request, int fd, pid_t peer, bool& keepFd);
    wire::Frame status(uint32_t handle);
    wire::Frame list();
    wire::Frame watch(int fd, bool& keepFd);
    // Under m_lock.
    wire::Frame statusOf(uint32_t handle);
    wire::Frame listOf();
    wire::Frame snapshot();
    // Under m_lock, after every change of what list or status answer: the
    // watchers learn of it before the lock is let go.
    void publish();
    void closeWatchers();
    // Watchers that have gone (housekeeping; under m_lock).
    void dropLeftWatchers();
    wire::Frame stats(uint32_t handle);
    wire::Frame hangUp(uint32_t handle, pid_t peer);
    wire::Frame drop(uint32_t handle, uint32_t subEntry, uint32_t error);

    void runConnection(std::shared_ptr<Connection> c);
    void dialLink(Connection& c, size_t index);
    void liveUntilClosed(const std::shared_ptr<Connection>& c);
    // False when hung up meanwhile; returns early once link's port is gone.
    bool pause(Connection& c, uint32_t programMs, const Link* link = nullptr);
    // False when hung up first; returns once released or link's port is gone.
    bool awaitRelease(Connection& c, const Link& link);
    void emit(Connection& c, uint32_t subEntry, uint32_t state, uint32_t error);
    void endSession(Connection& c);
    void linkDown(Link& link, uint32_t error);
    // Under m_lock: what runs on a port that the devices file no longer
    // lists ends as a hardware failure.
    void portsTakenAway(const std::vector<Device>& devices);
    void housekeeping(const std::filesystem::path& socketPath);
    // The process the machine belongs to has ended (housekeeping thread only).
    bool ownerGone();
    // Ends the manager: every connection is hung up, run() returns.
    void stop();
    // Runs f on a thread of its own that the destructor waits for.
    template <class F>
    void spawn(F f);

    // Under m_lock: the live connections to the file, and back at start.
    void saveConnections();
    void writeDialUpAdapters(uint64_t now);
    void restoreConnections();

    // Under m_lock.
    std::shared_ptr<Connection> findConnection(uint32_t handle, Link** link);
    bool portInUse(const std::string& port) const;

    std::filesystem::path m_root;
    pid_t m_owner = 0;
    int m_ownerFd = -1;
    bool m_ownerGone = false;
    std::filesystem::path m_socketPath;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint32_t, std::shared_ptr<Connection>> m_connections;
    std::map<uint32_t, std::pair<uint32_t, size_t>> m_linkHandles;  // link handle -> connection, index
    uint32_t m_nextHandle;
    Clock::time_point m_lastActivity = Clock::now();
    bool m_stopping = false;
    int m_threads = 0;    // spawned and still running
    int m_requests = 0;   // requests being read or answered
    std::deque<int> m_reading;  // sockets whose request is still coming, oldest first
    std::vector<int> m_watchers;
    wire::Frame m_published;    // what the watchers were sent last
    std::vector<std::shared_ptr<Connection>> m_restored;
    std::thread m_housekeeping;
};

}  // namespace rasapi
