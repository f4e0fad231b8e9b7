#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "platform/Messages.h"

// Shared by the message, timer, thread and window tests.
namespace msgtest {

// The process's Qt application, shared with the other tests of this binary
// (the message box tests need a widgets application, so that is what is made).
inline QCoreApplication* App()
{
    if (auto* app = QCoreApplication::instance())
        return app;
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return app;
}

// Runs the Qt loop of this thread (our messages with it) until done() or realMs pass.
inline bool PumpUntil(const std::function<bool()>& done, int realMs = 5000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::vector<std::string> Lines(const std::string& file)
{
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Waits for a line starting with prefix in a helper's log file.
inline std::string WaitForLine(const std::string& file, const std::string& prefix, int realMs = 10000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    for (;;) {
        for (const auto& l : Lines(file))
            if (l.rfind(prefix, 0) == 0)
                return l;
        if (std::chrono::steady_clock::now() > until)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace msgtest
