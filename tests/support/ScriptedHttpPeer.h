#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A plain HTTP peer on a free loopback port for the faults a real server
// will not produce: it reads each request's headers, then sends the scripted
// bytes as they stand and either closes the connection or holds it open
// (a stalled server) until the peer stops.
//
//   testsupport::ScriptedHttpPeer peer;
//   peer.SetReply("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + half, /*holdOpen=*/false);
//   fetch(peer.Url("/tarif.dat"));   // a body cut before its length
namespace testsupport {

class ScriptedHttpPeer {
public:
    ScriptedHttpPeer();  // listening once constructed
    ~ScriptedHttpPeer();
    ScriptedHttpPeer(const ScriptedHttpPeer&) = delete;
    ScriptedHttpPeer& operator=(const ScriptedHttpPeer&) = delete;

    // What every following connection gets.
    void SetReply(std::string bytes, bool holdOpen = false);
    // After a reply held open: these bytes again every intervalMs (real
    // time), a server that trickles, until the client or the peer stops.
    // The peer serves no other connection meanwhile.
    void SetTrickle(std::string bytes, int intervalMs);
    // A line of a given speed: the reply's body (after its header block)
    // goes out in pieces of chunkBytes, intervalMs (real time) apart;
    // eachChunk, when given, runs in the peer's thread after each piece with
    // the body bytes sent so far, and the next piece waits for it (a test
    // waits there until the reader has had them and moves the program's
    // clock, so the speed holds in program time however far a loaded
    // machine's reader falls behind). 0 bytes: the reply in one go.
    void SetPace(size_t chunkBytes, int intervalMs, std::function<void(size_t bodySent)> eachChunk = {});
    // Called in the peer's thread each time a reply has gone out whole
    // (before any trickle): a test that wants the stall after it short
    // speeds the clock up here, so the wait before it stays a real one.
    void OnReplySent(std::function<void()> sent);

    // A whole answer with Content-Length.
    static std::string Response(int status, const std::string& body, const std::string& extraHeaders = "");

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;  // "http://127.0.0.1:PORT" + path

    int Connections() const { return m_connections; }
    std::vector<std::string> Requests() const;  // the header block of each request

    // Closes the connections held open so far (their clients see the
    // server go) and serves on.
    void ReleaseHeld();
    void Stop();

private:
    void Serve();
    void Answer(int fd);

    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::string m_reply;
    bool m_holdOpen = false;
    std::string m_trickle;
    int m_trickleMs = 0;
    std::function<void()> m_sent;
    size_t m_paceBytes = 0;
    int m_paceMs = 0;
    std::function<void(size_t)> m_eachChunk;
    std::vector<std::string> m_requests;
    std::vector<int> m_held;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stopping{false};
};

}  // namespace testsupport
