// Answers of a mailbox server to the mailbox check: a loopback server sends
// the input's pieces (cut at 0x01) in turn, the first at once and each
// further one after a command line, then closes. The check must end and
// report at most once.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include "fuzz/FuzzSupport.h"
#include "online/PopSocket.h"
#include "platform/Env.h"

namespace {

std::mutex g_lock;
std::vector<std::string> g_replies;
std::string g_commands;
int g_port = 0;

void Serve(int listener)
{
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::vector<std::string> replies;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            replies = g_replies;
        }
        std::string received;
        for (size_t next = 0; next < replies.size(); ++next) {
            ::send(fd, replies[next].data(), replies[next].size(), MSG_NOSIGNAL);
            if (next + 1 == replies.size())
                break;
            // A client that waits for the rest of a reply sends nothing: the
            // next piece goes after a moment, as a slow server's would.
            char buffer[512];
            bool line = false;
            pollfd p{fd, POLLIN, 0};
            while (!line && ::poll(&p, 1, 20) > 0) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                received.append(buffer, static_cast<size_t>(n));
                line = received.find("\r\n") != std::string::npos;
            }
            if (line)
                received.erase(0, received.rfind("\r\n") + 2);
        }
        ::shutdown(fd, SHUT_WR);
        char rest[512];
        while (::recv(fd, rest, sizeof rest, 0) > 0) {
        }
        ::close(fd);
    }
}

class Owner final : public PopSocketOwner {
public:
    void OnResult(CPopSocket*, int) override { ++reports; }
    void OnError(CPopSocket*, PopFailure) override { ++reports; }
    void AskCertificate(CPopSocket*, const PopCertificate&) override { std::abort(); }
    void Trace(const std::string&) override {}
    int reports = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::MakeMachine("popfuzz");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform::SetProgramFolder(PROGRAM_DIR);
    new QCoreApplication(*argc, *argv);
    const int listener = fuzzsupport::ListenOnLoopback(g_port);
    std::thread(Serve, listener).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> replies(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01)
            replies.emplace_back();
        else
            replies.back() += static_cast<char>(data[i]);
    }
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_replies = replies;
    }
    Owner owner;
    CPopSocket* socket = CreatePopSocket(&owner, "127.0.0.1", g_port, "secret", "alice", nullptr, false);
    if (!socket)
        std::abort();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!socket->IsFinished() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!socket->IsFinished() || owner.reports > 1)
        std::abort();
    socket->deleteLater();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
