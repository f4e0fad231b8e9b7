// rasmand: the RAS manager service of the stand-in machine. The library
// starts it on first use; it detaches, takes the machine's manager lock (a
// second one ends at once) and serves the per-user socket.
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/CoreDumps.h"
#include "platform/Env.h"
#include "rasapi/Wire.h"
#include "rasapi/manager/Manager.h"

int main(int argc, char** argv)
{
    platform::KeepSecretsOutOfCoreFiles();
    bool foreground = argc > 1 && std::strcmp(argv[1], "--foreground") == 0;
    // It serves one user only: never as somebody else's set-user-id helper.
    if (::getuid() != ::geteuid()) {
        std::fprintf(stderr, "rasmand: refuses to run set-user-id\n");
        return 1;
    }
    const std::filesystem::path root = platform::PlatformRoot();
    const std::filesystem::path socketPath = rasapi::wire::SocketPath();
    if (socketPath.string().size() >= sizeof(sockaddr_un::sun_path)) {
        std::fprintf(stderr, "rasmand: socket path too long: %s\n", socketPath.c_str());
        return 1;
    }
    if (!foreground) {
        pid_t pid = ::fork();
        if (pid < 0)
            return 1;
        if (pid > 0)
            ::_exit(0);
        ::setsid();
    }
    ::umask(077);
    std::string lockPath = socketPath.string() + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return 1;
    // A manager that is ending lets go of the lock in a moment; one that
    // serves keeps it, and this one is not needed.
    for (int attempt = 0; ::flock(lockFd, LOCK_EX | LOCK_NB) != 0; ++attempt) {
        if (attempt == 300)
            return 0;
        ::usleep(10000);
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.string().size() + 1);
    ::unlink(socketPath.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        std::perror("rasmand: socket");
        return 1;
    }
    ::chmod(socketPath.c_str(), 0600);
    rasapi::Manager manager(root);
    manager.run(fd, socketPath);
    return 0;
}
