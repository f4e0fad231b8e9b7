/*
 * Forks and executes the fakemodem program, then learns from a file which terminal it serves. The
 * constructor passes the file's path as first argument and polls it until a line appears; Commands
 * reads a log beside it, and the destructor ends and reaps the child.
 */
#include "tests/support/FakeModem.h"

#include <chrono>
#include <fstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Programs.h"
#include "tests/support/TestRoot.h"

namespace testsupport {

FakeModem::FakeModem(const std::vector<std::string>& options)
{
    static int counter = 0;
    // Process id and counter together keep the names apart between parallel test processes and
    // between several modems in one.
    m_pathFile = TestRoot() / ("fakemodem-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::vector<std::string> args = {std::string(TEST_BIN_DIR) + "/fakemodem", m_pathFile.string()};
    args.insert(args.end(), options.begin(), options.end());
    // Taken before the fork, as getpid in the child would return the child's own id.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        if (!EndWithParent(parent))
            ::_exit(127);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (m_pid < 0)
        return;
    // The modem writes its terminal's path once it is ready; generous for a
    // loaded machine, quick when all is well.
    for (int i = 0; i < 1000 && m_port.empty(); ++i) {
        // Opened anew each round, since the file may not exist yet; 1000 rounds of 10 ms give
        // about ten seconds.
        std::ifstream in(m_pathFile);
        std::getline(in, m_port);
        if (m_port.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FakeModem::~FakeModem()
{
    // The check matters: kill with -1 would signal every process this user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

std::vector<std::string> FakeModem::Commands() const
{
    std::vector<std::string> commands;
    std::ifstream in(m_pathFile.string() + ".log");
    for (std::string line; std::getline(in, line);)
        commands.push_back(line);
    return commands;
}

}  // namespace testsupport
