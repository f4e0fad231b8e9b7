#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

namespace poptest {

inline QCoreApplication* App()
{
    if (auto* app = QCoreApplication::instance())
        return app;
    static int argc = 1;
    static char name[] = "online_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return app;
}

// Runs this thread's event loop until done() or realMs pass.
inline bool PumpUntil(const std::function<bool()>& done, int realMs = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A POP3 server for the answers Dovecot will not give. Each connection gets
// the scripted replies in turn: the first at once, each further one after a
// command line has come. A "|" in a reply sends the bytes before it, waits a
// moment and goes on (a reply cut by the network); an empty reply holds the
// connection open without a word (a stalled server).
class ScriptedPopPeer {
public:
    explicit ScriptedPopPeer(std::vector<std::string> replies) : m_replies(std::move(replies))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 8);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedPopPeer()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        if (m_client >= 0)
            ::shutdown(m_client, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    // The command lines each connection sent, by connection.
    std::vector<std::vector<std::string>> Commands() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_commands;
    }
    // Connections whose client has hung up.
    int Closed() const { return m_closed; }

private:
    void Send(int fd, const std::string& reply)
    {
        size_t start = 0;
        while (true) {
            const size_t cut = reply.find('|', start);
            const std::string part = reply.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
            ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
            if (cut == std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            start = cut + 1;
        }
    }
    void Serve()
    {
        while (!m_stopping) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            m_client = fd;
            size_t index;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_commands.emplace_back();
                index = m_commands.size() - 1;
            }
            size_t next = 0;
            if (next < m_replies.size())
                Send(fd, m_replies[next++]);
            std::string buffer;
            char chunk[256];
            while (!m_stopping) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                buffer.append(chunk, static_cast<size_t>(n));
                size_t end;
                while ((end = buffer.find("\r\n")) != std::string::npos) {
                    {
                        std::lock_guard<std::mutex> lock(m_lock);
                        m_commands[index].push_back(buffer.substr(0, end));
                    }
                    buffer.erase(0, end + 2);
                    if (next < m_replies.size())
                        Send(fd, m_replies[next++]);
                }
            }
            ++m_closed;
            m_client = -1;
            ::close(fd);
        }
    }

    std::vector<std::string> m_replies;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::vector<std::vector<std::string>> m_commands;
    std::atomic<int> m_closed{0};
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stopping{false};
};

}  // namespace poptest
