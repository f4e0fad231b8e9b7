#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

}  // namespace fuzzsupport
