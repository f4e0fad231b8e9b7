#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

// Starts the fake modem (tests/support/fakemodem) as a second process on a
// pseudo-terminal of its own and stops it when it goes out of scope.
namespace testsupport {

class FakeModem {
public:
    // options as the program takes them ("answer=error", "delay=200", ...).
    explicit FakeModem(const std::vector<std::string>& options = {});
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    bool IsRunning() const { return m_pid > 0 && !m_port.empty(); }
    // The terminal a program opens to talk to the modem.
    const std::string& Port() const { return m_port; }
    // The commands the modem got so far, one a line.
    std::vector<std::string> Commands() const;

private:
    pid_t m_pid = -1;
    std::filesystem::path m_pathFile;
    std::string m_port;
};

}  // namespace testsupport
