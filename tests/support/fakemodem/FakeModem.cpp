// A modem on a pseudo-terminal, for the modem probe's tests: answers AT
// commands as a Hayes modem does. It writes the terminal's path into
// PATHFILE once the terminal is ready, and appends every command it gets
// to PATHFILE.log.
//
//   fakemodem PATHFILE [answer=ok|error|numeric|silent] [m0=error]
//             [delay=MS] [stream=1]
//
// answer: what every command gets ("OK", "ERROR", the numeric "0", nothing);
// m0=error: ATM0 alone gets "ERROR"; delay: real milliseconds before each
// answer (a slow modem); stream=1: sends letters without a line end, without
// pause, whatever it is asked. Echo is on until ATE0, as on a real modem.
// Ends on SIGTERM, or when its parent has gone.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 50);
        if (g_stop)
            return;
    }
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fakemodem PATHFILE [options]\n");
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        options[arg.substr(0, eq)] = eq == std::string::npos ? "1" : arg.substr(eq + 1);
    }
    const std::string answer = options.count("answer") ? options["answer"] : "ok";
    const bool m0Error = options["m0"] == "error";
    const int delayMs = options.count("delay") ? std::atoi(options["delay"].c_str()) : 0;
    const bool stream = options["stream"] == "1";

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    const char* slave = ptsname(master);
    if (!slave)
        return 1;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const std::string pathFile = argv[1];
    {
        const std::string temporary = pathFile + ".tmp";
        std::ofstream(temporary) << slave << "\n";
        std::rename(temporary.c_str(), pathFile.c_str());
    }
    std::ofstream log(pathFile + ".log", std::ios::app);

    bool echo = true;
    std::string line;
    while (!g_stop) {
        if (getppid() == 1)
            break;
        if (stream)
            WriteAll(master, std::string(64, 'x'));
        pollfd p{master, POLLIN, 0};
        const int ready = ::poll(&p, 1, stream ? 1 : 50);
        if (ready <= 0)
            continue;
        if (p.revents & POLLHUP) {
            // No one has the terminal open at the moment.
            ::usleep(10000);
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) {
            ::usleep(10000);
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n')
                continue;
            if (c != '\r') {
                line += c;
                continue;
            }
            const std::string command = line;
            line.clear();
            if (command.empty())
                continue;
            log << command << std::endl;
            if (stream)
                continue;
            if (echo)
                WriteAll(master, command + "\r\n");
            const std::string upper = Upper(command);
            if (upper.rfind("AT", 0) != 0)
                continue;
            if (upper.find("E0") != std::string::npos)
                echo = false;
            if (delayMs > 0)
                ::usleep(static_cast<useconds_t>(delayMs) * 1000);
            std::string reply;
            if (answer == "silent")
                continue;
            if (answer == "numeric")
                reply = "0\r";
            else if (answer == "error" || (m0Error && upper == "ATM0"))
                reply = "\r\nERROR\r\n";
            else
                reply = "\r\nOK\r\n";
            WriteAll(master, reply);
        }
    }
    ::close(master);
    return 0;
}
