/*
 * Asks a time server for the time over UDP and works out how far the local clock is off. The calls
 * go in order: CreateSocket, Connect, SendRequest, then ReceiveResponse, which waits only briefly
 * and can be repeated while it returns None. Connect remembers the server's address and
 * SendRequest the timestamp it sent; an answer has to match both.
 */
#include "online/SntpClient.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/NetSettings.h"

namespace {

constexpr size_t kPacketSize = 48;
// Longer datagrams are cut to this size; only the first 48 bytes are evaluated.
constexpr size_t kMaxPacket = 68;

bool WaitFor(int fd, short events, int programMs)
{
    pollfd p{fd, events, 0};
    const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock::ToRealMs(programMs));
    int ms = static_cast<int>(real.count());
    // A short wait must not round down to 0, with which poll would not wait at all.
    if (ms <= 0 && programMs > 0)
        ms = 1;
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    // An error or hang-up counts as ready, so that the following send or receive runs into it and
    // supplies the errno.
    return r > 0 && (p.revents & (events | POLLERR | POLLHUP));
}

}  // namespace

CSntpClient::~CSntpClient()
{
    Close();
}

void CSntpClient::Close()
{
    if (m_socket >= 0)
        ::close(m_socket);
    // With -1 a second Close, such as the destructor's, does nothing.
    m_socket = -1;
}

bool CSntpClient::CreateSocket(std::string& error)
{
    Close();
    m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool CSntpClient::Connect(const std::string& host, int port, std::string& error)
{
    if (m_socket < 0) {
        error = "no socket";
        return false;
    }
    std::string target = host;
    int targetPort = port;
    if (auto to = platform::net::Remapped(host, port)) {
        target = to->host;
        targetPort = to->port;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(targetPort);
    const int rc = ::getaddrinfo(target.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        error = ::gai_strerror(rc);
        return false;
    }
    // On a UDP socket this sends nothing: it fixes the peer for send. Only the first address found
    // is tried.
    const bool ok = ::connect(m_socket, found->ai_addr, found->ai_addrlen) == 0;
    if (ok && found->ai_addrlen <= sizeof m_peer) {
        std::memcpy(m_peer, found->ai_addr, found->ai_addrlen);
        m_peerLength = found->ai_addrlen;
    }
    // errno is read before freeaddrinfo gets a chance to change it.
    if (!ok)
        error = std::strerror(errno);
    ::freeaddrinfo(found);
    return ok;
}

bool CSntpClient::SendRequest(std::string& error)
{
    if (m_socket < 0 || !WaitFor(m_socket, POLLOUT, m_timeoutMs)) {
        error = "socket not writable";
        return false;
    }
    unsigned char packet[kPacketSize]{};
    packet[0] = 0x1B;  // leap 0, version 3, mode 3 (client)
    // The server returns this transmit time as the originate time, which ties its answer to this
    // request.
    m_sentTransmit = NtpTimestamp::FromTimePoint(platform::clock::Now());
    m_sentTransmit.Write(packet + 40);
    if (::send(m_socket, packet, sizeof packet, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof packet)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

CSntpClient::Answer CSntpClient::ReceiveResponse(NtpServerResponse& response, std::string& error)
{
    error.clear();
    if (m_socket < 0 || !WaitFor(m_socket, POLLIN, 100))
        return Answer::None;
    // Taken before the packet is read and checked, as any delay here would distort the offset.
    const NtpTimestamp destination = NtpTimestamp::FromTimePoint(platform::clock::Now());
    unsigned char packet[kMaxPacket]{};
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    // A datagram that poll announced may still be discarded; the call must then return instead of
    // blocking.
    const ssize_t got = ::recvfrom(m_socket, packet, sizeof packet, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Answer::None;
        error = std::strerror(errno);
        return Answer::Failed;
    }
    if (static_cast<size_t>(got) < kPacketSize)
        return Answer::Failed;
    if (fromLength != m_peerLength || std::memcmp(&from, m_peer, fromLength) != 0) {
        error = "answer from another host";
        return Answer::Failed;
    }
    // A first byte of 0x1C, binary 00 011 100, gives leap 0 and mode 4.
    const int leap = packet[0] >> 6;
    const int mode = packet[0] & 0x07;
    const int stratum = packet[1];
    const NtpTimestamp originate = NtpTimestamp::Read(packet + 24);
    const NtpTimestamp receive = NtpTimestamp::Read(packet + 32);
    const NtpTimestamp transmit = NtpTimestamp::Read(packet + 40);
    if (mode != 4)
        error = "not a server answer";
    else if (leap == 3)
        error = "server not synchronised";
    else if (stratum < 1 || stratum > 15)
        error = "bad stratum " + std::to_string(stratum);
    else if (!(originate == m_sentTransmit))
        error = "answer to another request";
    else if (transmit.IsZero())
        error = "no transmit time";
    if (!error.empty())
        return Answer::Failed;

    // Filled only after every check, so a refused answer leaves the caller's response unchanged.
    response.m_nLeapIndicator = leap;
    response.m_nStratum = stratum;
    response.m_OriginateTime = originate;
    response.m_ReceiveTime = receive;
    response.m_TransmitTime = transmit;
    response.m_DestinationTime = destination;
    // Sent at 100.0, received there at 105.1, answered at 105.2, back at 100.3: the delay is 0.3 -
    // 0.1 = 0.2 and the offset (5.1 + 4.9) / 2 = 5.0, so the local clock is 5 seconds slow.
    response.m_RoundTripDelay = (destination - originate) - (transmit - receive);
    response.m_LocalClockOffset = ((receive - originate) + (transmit - destination)) / 2;
    return Answer::Received;
}
