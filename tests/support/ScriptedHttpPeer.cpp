/*
 * Serves scripted replies from one thread, one connection after another: Serve accepts, and Answer
 * reads the request, copies the script and sends it. The setters change that script under m_lock,
 * so a change counts for connections whose request has not been read to its end yet. A byte in the
 * wake pipe interrupts the waits of both functions, after which Stop joins the thread and closes
 * the descriptors.
 */
#include "tests/support/ScriptedHttpPeer.h"

#include <algorithm>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/NginxPeer.h"

namespace testsupport {

ScriptedHttpPeer::ScriptedHttpPeer()
{
    // The socket listens before the thread runs, so a client may connect as soon as the
    // constructor returns.
    m_listen = ListenOnLoopback(16, m_port);
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { Serve(); });
}

ScriptedHttpPeer::~ScriptedHttpPeer() { Stop(); }

void ScriptedHttpPeer::SetReply(std::string bytes, bool holdOpen)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_reply = std::move(bytes);
    m_holdOpen = holdOpen;
}

void ScriptedHttpPeer::SetTrickle(std::string bytes, int intervalMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_trickle = std::move(bytes);
    m_trickleMs = intervalMs;
}

void ScriptedHttpPeer::SetPace(size_t chunkBytes, int intervalMs, std::function<void(size_t)> eachChunk)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_paceBytes = chunkBytes;
    m_paceMs = intervalMs;
    m_eachChunk = std::move(eachChunk);
}

void ScriptedHttpPeer::OnReplySent(std::function<void()> sent)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_sent = std::move(sent);
}

// Each extra header must bring its own line end, because the blank line follows directly. The
// length is counted from the body: "hi" gives Content-Length: 2.
std::string ScriptedHttpPeer::Response(int status, const std::string& body, const std::string& extraHeaders)
{
    return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

std::string ScriptedHttpPeer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> ScriptedHttpPeer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void ScriptedHttpPeer::Stop()
{
    // Only the first call does the work, so the destructor may follow an explicit Stop.
    if (m_stopping.exchange(true))
        return;
    // Nobody reads this byte, so the pipe stays readable: it ends a wait in Answer and then the
    // one in Serve.
    if (m_wake[1] >= 0) {
        char c = 0;
        (void)!::write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    // The thread has been joined and can add no more connections here.
    for (int fd : m_held)
        ::close(fd);
    m_held.clear();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
    m_listen = m_wake[0] = m_wake[1] = -1;
}

// A connection still being trickled to is not in m_held yet and stays open.
void ScriptedHttpPeer::ReleaseHeld()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (int fd : m_held)
        ::close(fd);
    m_held.clear();
}

void ScriptedHttpPeer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at first, so that no waiting connection is accepted once the peer is stopping.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ++m_connections;
                Answer(fd);
            }
        }
    }
}

void ScriptedHttpPeer::Answer(int fd)
{
    // The request's header block, or whatever came before the client gave up.
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // The 5 seconds apply to each wait, not to the whole request. After a timeout the reply is
        // still sent.
        if (::poll(p, 2, 5000) <= 0 || p[1].revents)
            break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<size_t>(n));
    }
    std::string reply, trickle;
    std::function<void()> replied;
    bool hold = false;
    int trickleMs = 0;
    size_t paceBytes = 0;
    int paceMs = 0;
    std::function<void(size_t)> eachChunk;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Without a blank line find gives npos, and the partial request is kept whole. It is
        // recorded before the reply goes out, so a client that has its answer finds its request in
        // Requests().
        m_requests.push_back(request.substr(0, request.find("\r\n\r\n")));
        // Copied so that sending and callbacks run without the lock; a callback may then call the
        // setters, which would deadlock otherwise.
        reply = m_reply;
        hold = m_holdOpen;
        trickle = m_trickle;
        trickleMs = m_trickleMs;
        replied = m_sent;
        paceBytes = m_paceBytes;
        paceMs = m_paceMs;
        eachChunk = m_eachChunk;
    }
    auto sendAll = [fd](const char* data, size_t size) {
        for (size_t sent = 0; sent < size;) {
            // MSG_NOSIGNAL turns a client that has gone into an error return; SIGPIPE would by
            // default end the test process.
            ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    };
    const size_t blockEnd = reply.find("\r\n\r\n");
    // The header block goes out in one go and only the body is paced. With a block of 40 bytes, a
    // body of 10 and paceBytes 4, the pieces are 4, 4 and 2 bytes, and eachChunk gets 4, 8 and 10.
    const size_t head = paceBytes == 0 || blockEnd == std::string::npos ? reply.size() : blockEnd + 4;
    bool going = sendAll(reply.data(), head);
    for (size_t at = head; going && at < reply.size(); at += paceBytes) {
        pollfd wake{m_wake[0], POLLIN, 0};
        const size_t piece = std::min(paceBytes, reply.size() - at);
        // The poll is a sleep that Stop can cut short: 0 means the interval passed undisturbed.
        going = ::poll(&wake, 1, paceMs) == 0 && sendAll(reply.data() + at, piece);
        if (going && eachChunk)
            eachChunk(at + piece - head);
    }
    if (replied)
        replied();
    while (hold && !trickle.empty()) {
        pollfd wake{m_wake[0], POLLIN, 0};
        if (::poll(&wake, 1, trickleMs) != 0 ||
            ::send(fd, trickle.data(), trickle.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(trickle.size()))
            break;
    }
    // This holds after a broken trickle too: the descriptor stays open until ReleaseHeld or Stop
    // closes it.
    if (hold) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held.push_back(fd);
    } else {
        ::close(fd);
    }
}

}  // namespace testsupport
