// Answers of a web server to the transfer layer: status lines, headers,
// chunked bodies, redirects, bodies cut short. A loopback server sends the
// input as it stands and closes; the request is read to its end as every
// download does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "fuzz/FuzzSupport.h"
#include "platform/Internet.h"

namespace {

std::mutex g_lock;
std::string g_answer;
int g_port = 0;

void Serve(int listener)
{
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        std::string answer;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            answer = g_answer;
        }
        ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::MakeMachine("httpfuzz");
    const int listener = fuzzsupport::ListenOnLoopback(g_port);
    std::thread(Serve, listener).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_answer.assign(reinterpret_cast<const char*>(data), size);
    }
    platform::InternetOptions options;
    options.connectTimeoutMs = 2000;
    options.sendTimeoutMs = 2000;
    options.receiveTimeoutMs = 2000;
    options.maxRedirects = 3;
    platform::InternetFile file;
    if (!file.Open("http://127.0.0.1:" + std::to_string(g_port) + "/tarif.dat", options))
        return 0;
    (void)file.Status();
    (void)file.Length();
    (void)file.Header("Content-Type");
    (void)file.Url();
    char buffer[100];
    while (file.Read(buffer, sizeof buffer) > 0) {
    }
    file.Close();
    return 0;
}
