#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// What several harnesses set up once: a machine of their own, and a
// loopback listener for the harnesses that play a server.
namespace fuzzsupport {

// A fresh folder under /tmp; PLATFORM_ROOT and the XDG folders point into it.
inline std::filesystem::path MakeMachine(const std::string& name)
{
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    ::setenv("PLATFORM_ROOT", (folder / "root").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    return folder;
}

// A listening socket on a free port of 127.0.0.1; aborts when there is none.
inline int ListenOnLoopback(int& port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    port = ntohs(address.sin_port);
    return listener;
}

// A listening socket at a path of the file system (what was there before
// goes); aborts when it cannot listen.
inline int ListenAt(const std::filesystem::path& path, int backlog)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    if (s.size() >= sizeof addr.sun_path)
        std::abort();
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    ::unlink(s.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0)
        std::abort();
    return fd;
}

// A frame as the RAS manager's socket carries it: the total length, the
// number of strings, and each string after its length.
inline std::string EncodeFrame(const std::vector<std::string>& frame)
{
    std::string bytes;
    auto put = [&](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    put(static_cast<uint32_t>(frame.size()));
    for (const std::string& s : frame) {
        put(static_cast<uint32_t>(s.size()));
        bytes += s;
    }
    std::string message;
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    message.append(reinterpret_cast<const char*>(&total), 4);
    return message + bytes;
}

// The words of a text between single blanks, empty ones included.
inline std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// A web server on loopback that reads each request to its end and sends
// the answer it was last given, as it stands, then closes.
class CannedWebServer {
public:
    void Start()
    {
        const int listener = ListenOnLoopback(m_port);
        std::thread([this, listener] { Serve(listener); }).detach();
    }
    int Port() const { return m_port; }
    void SetAnswer(const uint8_t* data, size_t size)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_answer.assign(reinterpret_cast<const char*>(data), size);
    }

private:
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
                std::lock_guard<std::mutex> guard(m_lock);
                answer = m_answer;
            }
            ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
        }
    }

    std::mutex m_lock;
    std::string m_answer;
    int m_port = 0;
};

// The input cut at every separator: the clients of the socket harnesses,
// one piece each.
inline std::vector<std::string> Pieces(const uint8_t* data, size_t size, std::string_view separator = "\xAA\x55")
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    for (size_t start = 0;;) {
        const size_t end = input.find(separator, start);
        pieces.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + separator.size();
    }
}

// Sends a client's bytes as they stand or one at a time, and ends its side
// when asked: how the socket harnesses' clients talk.
inline void SendAsClient(int fd, const std::string& bytes, bool byteByByte, bool halfClose)
{
    if (byteByByte) {
        for (char c : bytes)
            ::send(fd, &c, 1, MSG_NOSIGNAL);
    } else {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    if (halfClose)
        ::shutdown(fd, SHUT_WR);
}

// For the harnesses whose peers live in the runtime folder
// (the RAS manager's socket, the window sockets): one of the machine's own.
inline void OwnRuntimeFolder(const std::filesystem::path& machine)
{
    ::setenv("XDG_RUNTIME_DIR", (machine / "run").c_str(), 1);
    std::filesystem::create_directories(machine / "run");
    std::filesystem::create_directories(machine / "root");
}

}  // namespace fuzzsupport
