/*
 * Runs chronyd as a child process and asks it for the time over loopback UDP until it replies.
 * Start picks a port, writes the configuration, launches the daemon and polls Answers; a failed
 * round is repeated with a new port. The port of the last round stays in m_port, which
 * RemapInPlatform writes out, so a remap belongs after a successful Start.
 */
#include "tests/support/ChronyPeer.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Env.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace testsupport {

namespace fs = std::filesystem;

int FreeLoopbackUdpPort() { return FreeLoopbackPortOfType(SOCK_DGRAM); }

void AddRemapLine(const std::string& fromHostPort, int loopbackPort)
{
    // Appending keeps the lines of earlier calls, so several hosts can be mapped one after
    // another.
    fs::path remap = platform::PlatformRoot() / "net" / "remap";
    fs::create_directories(remap.parent_path());
    std::ofstream out(remap, std::ios::app);
    out << fromHostPort << " 127.0.0.1:" << loopbackPort << '\n';
}

ChronyPeer::ChronyPeer(fs::path folder) : m_folder(std::move(folder)) {}

ChronyPeer::~ChronyPeer() { Stop(); }

bool ChronyPeer::Answers() const
{
    // Connecting a UDP socket sends nothing; it only fixes the peer, so a successful connect
    // proves no server and a reply has to be read.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(m_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    unsigned char packet[48]{};
    // 0x1B is 00 011 011 in bits: no leap warning, NTP version 3, mode 3 (client).
    packet[0] = 0x1B;
    packet[40] = 0xE0;  // any transmit time
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::send(fd, packet, sizeof packet, 0) == 48) {
        pollfd p{fd, POLLIN, 0};
        // The wait is bounded at 200 ms because a UDP request to a daemon still starting may get
        // no reply.
        if (::poll(&p, 1, 200) > 0 && ::recv(fd, packet, sizeof packet, 0) == 48)
            ok = true;
    }
    ::close(fd);
    return ok;
}

bool ChronyPeer::Start()
{
    Stop();
    fs::create_directories(m_folder);
    const passwd* pw = ::getpwuid(::getuid());
    // chronyd is told to run as the current user, so the files in the test's folder stay within
    // its reach.
    const std::string user = pw ? pw->pw_name : "root";
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = FreeLoopbackUdpPort();
        if (m_port == 0)
            continue;
        std::ofstream(m_folder / "chrony.conf", std::ios::trunc)
            << "port " << m_port << "\nbindaddress 127.0.0.1\nallow 127.0.0.1\nlocal stratum 8\n"
            << "cmdport 0\nbindcmdaddress /\npidfile " << (m_folder / "chronyd.pid").string()
            << "\ndriftfile " << (m_folder / "drift").string() << "\n";
        // -n stays in the foreground, so the pid we hold is chronyd's own.
        m_pid = StartTool({"chronyd", "-n", "-U", "-x", "-u", user, "-f", (m_folder / "chrony.conf").string(), "-L",
                           "0", "-l", (m_folder / "chronyd.log").string()},
                          m_folder / "chronyd.out");
        if (m_pid < 0) {
            m_error = "chronyd could not be started";
            return false;
        }
        // A real process coming up on a loaded machine: a generous real-time bound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool ended = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // The child is already reaped here; clearing the pid keeps Stop from signalling a
                // number the kernel may have given to another process.
                m_pid = -1;
                ended = true;
                m_error = "chronyd ended at start: " + ReadFile(m_folder / "chronyd.log") +
                          ReadFile(m_folder / "chronyd.out");
                break;
            }
            if (Answers())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A daemon that ended needs no stopping; one that stayed silent is ended before the next
        // round replaces m_pid and the port.
        if (!ended) {
            m_error = "chronyd did not answer";
            Stop();
        }
    }
    return false;
}

void ChronyPeer::Stop() { EndPeerProcess(m_pid); }

void ChronyPeer::RemapInPlatform(const std::string& host) const
{
    AddRemapLine(host + ":123", m_port);
}

}  // namespace testsupport
