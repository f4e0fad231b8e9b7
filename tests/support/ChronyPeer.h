#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

// A real SNTP server on loopback for tests: chronyd from a folder of the test
// (config, pid, drift and log inside it) on a free UDP port, serving its local
// clock at stratum 8 and never touching the machine's clock (-x).
//
//   testsupport::ChronyPeer peer(testRoot / "ntp");
//   ASSERT_TRUE(peer.Start()) << peer.LastError();
//   peer.RemapInPlatform("ptbtime1.ptb.de");   // host:123 -> 127.0.0.1:PORT
namespace testsupport {

class ChronyPeer {
public:
    explicit ChronyPeer(std::filesystem::path folder);
    ~ChronyPeer();
    ChronyPeer(const ChronyPeer&) = delete;
    ChronyPeer& operator=(const ChronyPeer&) = delete;

    // Starts chronyd and waits until it answers a client request.
    bool Start();
    void Stop();
    int Port() const { return m_port; }
    std::string LastError() const { return m_error; }
    // Adds "host:123 127.0.0.1:PORT" to net/remap under the current PLATFORM_ROOT.
    void RemapInPlatform(const std::string& host) const;

private:
    bool Answers() const;

    std::filesystem::path m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_error;
};

// A free UDP port on 127.0.0.1 (free when asked; another process may take it).
int FreeLoopbackUdpPort();

// Adds one line "from to" to net/remap under the current PLATFORM_ROOT.
void AddRemapLine(const std::string& fromHostPort, int loopbackPort);

}  // namespace testsupport
