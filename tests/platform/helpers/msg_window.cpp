// A program with one titled top-level window, for the tests of windows across
// processes. Usage: msg_window TITLE LOGFILE [exit-on-470] [exit-on-close] [hang-on-470]
// Writes "ready PID ADDRESS" (ADDRESS: a timer procedure that writes
// "jumped"), then "msg NUMBER WPARAM LPARAM OWNER" per message (OWNER 1 when
// handled on the thread that made the window) to LOGFILE.
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>

#include "platform/MessageTarget.h"

namespace {

std::string g_log;

void Log(const std::string& line)
{
    int fd = ::open(g_log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::string l = line + "\n";
    if (fd >= 0) {
        [[maybe_unused]] auto n = ::write(fd, l.data(), l.size());
        ::close(fd);
    }
}

void Jumped(platform::HWND, platform::UINT, platform::UINT_PTR, platform::DWORD) { Log("jumped"); }

class Window : public platform::MessageTarget {
public:
    explicit Window(std::set<std::string> modes) : MessageTarget(Kind::TopLevel), m_modes(std::move(modes)) {}

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM w, platform::LPARAM l) override
    {
        Log("msg " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l) + " " +
            (std::this_thread::get_id() == m_owner ? "1" : "0"));
        if ((msg == 0x470 && m_modes.count("exit-on-470")) || (msg == platform::WM_CLOSE && m_modes.count("exit-on-close")))
            std::exit(0);  // the dialer ends inside its handler
        if (msg == 0x470 && m_modes.count("hang-on-470"))
            std::this_thread::sleep_for(std::chrono::seconds(30));
        return static_cast<platform::LRESULT>(msg) + 1;
    }
    void OnShowRequest(int cmd) override { Log("show " + std::to_string(cmd)); }

private:
    std::set<std::string> m_modes;
    std::thread::id m_owner = std::this_thread::get_id();
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    g_log = argv[2];
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that died
    QCoreApplication app(argc, argv);
    Window window(std::set<std::string>(argv + 3, argv + argc));
    window.SetClassName("vorlando");
    window.SetWindowText(argv[1]);
    Log("ready " + std::to_string(::getpid()) + " " + std::to_string(reinterpret_cast<uintptr_t>(&Jumped)));
    return app.exec();
}
