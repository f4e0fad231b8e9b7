// Takes a named mutex and keeps it until it is killed (or, with "exit", ends
// while still owning it). Usage: mutex_holder NAME LOGFILE [exit]
// Writes "ready EXISTED" to LOGFILE once it owns the mutex.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/NamedMutex.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that died
    platform::HANDLE h = platform::CreateMutex(nullptr, true, argv[1]);
    bool existed = platform::GetLastError() == platform::ERROR_ALREADY_EXISTS;
    if (!h)
        return 3;
    if (existed && platform::WaitForSingleObject(h, platform::INFINITE) == platform::WAIT_FAILED)
        return 4;
    std::string line = std::string("ready ") + (existed ? "1" : "0") + "\n";
    int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0600);
    [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
    ::close(fd);
    if (argc > 3 && std::string(argv[3]) == "exit")
        return 0;  // ends owning it, as the dialer leaves its connected mutex
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
