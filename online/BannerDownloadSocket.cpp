/*
 * Fetches one file over plain HTTP through a non-blocking IPv4 socket and writes the bytes to a
 * descriptor the caller supplies. A successful Connect must come first, as it opens the socket and
 * stores the path that SendGet asks for. Receive is then called again and again, each call taking
 * at most one buffer, until it reports the end or a failure. They share one socket, -1 when none
 * is open, and the tick of the last progress, from which Receive measures a stall. Time limits
 * count in program time, while the waits in poll are converted to real milliseconds.
 */
#include "online/BannerDownloadSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/NetSettings.h"

namespace {

// The Windows Sockets numbers the traces have always shown.
constexpr int kWsaTimedOut = 10060;
// Stands in the trace for every connect failure other than a timeout, an unreachable network
// included.
constexpr int kWsaConnectionRefused = 10061;

// The longest wait before Connect asks again about cancellation and its time limit.
constexpr int kConnectStepMs = 100;

// A wait of program time in real milliseconds, never 0 (which would spin).
int RealMs(uint32_t programMs)
{
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock::ToRealMs(programMs));
    return static_cast<int>(real.count()) + 1;
}

bool IsRequestSafe(const std::string& text)
{
    // Unsigned, so that bytes from 0x80 up pass; as negative chars they would fall under the 0x20
    // limit and be refused.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

}  // namespace

BannerDownloadSocket::~BannerDownloadSocket() { Close(); }

bool BannerDownloadSocket::ParseUrl(const std::string& url, std::string& host, std::string& path,
                                    std::string& fileName)
{
    static const std::string kScheme = "http://";
    if (url.compare(0, kScheme.size(), kScheme) != 0)
        return false;
    const size_t slash = url.find('/', kScheme.size());
    if (slash == std::string::npos || slash == kScheme.size())
        return false;
    host = url.substr(kScheme.size(), slash - kScheme.size());
    path = url.substr(slash);
    fileName = path.substr(path.rfind('/') + 1);
    // A blank or line break would end the request line early and let the
    // rest of the URL speak to the server as a request of its own.
    if (!IsRequestSafe(host) || !IsRequestSafe(path))
        return false;
    // The name becomes a file in the download folder: it must stay one.
    if (fileName.empty() || fileName == "." || fileName.find("..") != std::string::npos ||
        fileName.find('\\') != std::string::npos)
        return false;
    return true;
}

bool BannerDownloadSocket::Resolve(std::string& address, int& port) const
{
    std::string host = m_host;
    port = kPort;
    // A remapping replaces host and port for the connection only; m_host keeps the name from the
    // URL for the traces.
    if (auto to = platform::net::Remapped(m_host, kPort)) {
        host = to->host;
        port = to->port;
    }
    // A dotted address is the address: no name service is asked about it.
    in_addr literal{};
    if (::inet_pton(AF_INET, host.c_str(), &literal) == 1) {
        address = host;
        return true;
    }
    addrinfo hints{};
    // The socket is created for IPv4, so other address families would be of no use here.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    address = text;
    return true;
}

bool BannerDownloadSocket::Connect(const std::string& url, const std::function<bool()>& cancelled)
{
    Close();
    m_url = url;
    if (!ParseUrl(url, m_host, m_path, m_fileName)) {
        TraceMessage("URL Parsing Fehler");
        return false;
    }
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0) {
        TraceMessage("SOCKET CREATE FAILED");
        return false;
    }
    TraceMessage("SOCKET CREATED");
    std::string address;
    int port = kPort;
    if (!Resolve(address, port)) {
        TraceMessage("hostname/ipaddress resolution failed");
        Close();
        return false;
    }
    TraceMessage("hostname/ipaddress resolved");
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    int error = 0;
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        // Zero means the attempt is still under way and enters the loop; any other errno skips it.
        error = errno == EINPROGRESS ? 0 : errno;
        const uint64_t start = platform::clock::TickCount64();
        while (error == 0) {
            pollfd p{m_socket, POLLOUT, 0};
            const int ready = ::poll(&p, 1, RealMs(kConnectStepMs));
            if (ready > 0) {
                // Writable only says the attempt has ended. SO_ERROR tells how: 0 for connected,
                // otherwise the errno.
                socklen_t length = sizeof error;
                ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length);
                break;
            }
            // A cancelled attempt ends as a timeout, so the trace shows 10060 for it too.
            if ((cancelled && cancelled()) || platform::clock::TickCount64() - start >= kConnectTimeoutMs) {
                error = ETIMEDOUT;
                break;
            }
        }
    }
    if (error != 0) {
        TraceMessage("Error Connect = %d", error == ETIMEDOUT ? kWsaTimedOut : kWsaConnectionRefused);
        Close();
        return false;
    }
    const int size = kBufferSize;
    if (::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
        ::setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        TraceMessage("Error = %d", errno);
        TraceMessage("SetSockOptions fehlgeschlagen");
        Close();
        return false;
    }
    TraceMessage("Connected to server :- %s", m_host.c_str());
    m_lastDataTick = platform::clock::TickCount64();
    m_received = 0;
    return true;
}

bool BannerDownloadSocket::SendGet()
{
    if (m_socket < 0)
        return false;
    // The line names no HTTP version, the old form whose reply is the bare body. Receive parses no
    // headers and stores whatever arrives.
    const std::string request = "GET " + m_path + "\r\n\r\n";
    size_t sent = 0;
    const uint64_t start = platform::clock::TickCount64();
    while (sent < request.size()) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error here instead of a
        // SIGPIPE that ends the process.
        const ssize_t n = ::send(m_socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            platform::clock::TickCount64() - start < kConnectTimeoutMs) {
            pollfd p{m_socket, POLLOUT, 0};
            ::poll(&p, 1, RealMs(kConnectStepMs));
            continue;
        }
        TraceMessage("Error SendGet = %d", errno);
        return false;
    }
    TraceMessage("sending command :- GET %s to server", m_path.c_str());
    // The stall time for the first byte runs from the sent request, not from the connect.
    m_lastDataTick = platform::clock::TickCount64();
    return true;
}

BannerDownloadSocket::Received BannerDownloadSocket::Receive(int fd, uint64_t maxBytes)
{
    if (m_socket < 0)
        return Received::Failed;
    char buffer[kReceiveSize];
    const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, MSG_DONTWAIT);
    // No length is known, so the server closing the connection marks the end of the file.
    if (n == 0)
        return Received::Closed;
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            // Nothing means no data yet: the caller waits and calls again until the stall time has
            // passed since the last data.
            if (platform::clock::TickCount64() - m_lastDataTick < kStallTimeoutMs)
                return Received::Nothing;
            TraceMessage("Receive Error = %d", kWsaTimedOut);
            return Received::Failed;
        }
        TraceMessage("Receive Error = %d", errno);
        return Received::Failed;
    }
    m_lastDataTick = platform::clock::TickCount64();
    // Testing n first keeps the unsigned subtraction from wrapping. With a limit of 1000 and 900
    // received, 100 more bytes pass, but 200 fail since 900 > 800, and none of that block is
    // written.
    if (static_cast<uint64_t>(n) > maxBytes || m_received > maxBytes - static_cast<uint64_t>(n)) {
        TraceMessage("Receive Error: %s sendet mehr als %llu Bytes", m_host.c_str(),
                     static_cast<unsigned long long>(maxBytes));
        return Received::Failed;
    }
    m_received += static_cast<uint64_t>(n);
    size_t written = 0;
    while (written < static_cast<size_t>(n)) {
        // A write may take only part of the block, so the rest is offered again.
        const ssize_t w = ::write(fd, buffer + written, static_cast<size_t>(n) - written);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            TraceMessage("Receive Error = %d", errno);
            return Received::Failed;
        }
        written += static_cast<size_t>(w);
    }
    return Received::Data;
}

void BannerDownloadSocket::Close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // Makes a second Close harmless; the old number may by then belong to another open file.
    m_socket = -1;
}
