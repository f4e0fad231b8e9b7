#pragma once

#include <thread>

// What the dialer reads from disk before its first window and that needs
// nothing of Qt: the registry's two hives (SQLite files, opened and checked
// once per process) and the dialing library's configuration. Started once
// the environment is settled and before the QApplication, it runs on a
// thread of its own while Qt connects to the display; whoever needs a hive
// or a library value first waits for it there, not for a second reading.
class StartUpReading {
public:
    StartUpReading();
    ~StartUpReading();
    StartUpReading(const StartUpReading&) = delete;
    StartUpReading& operator=(const StartUpReading&) = delete;

    void Wait();

private:
    std::thread m_thread;
};
