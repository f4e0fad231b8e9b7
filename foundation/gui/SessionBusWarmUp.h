#pragma once

#include <thread>

// Qt's accessibility bridge connects to the session bus when the first
// window is shown, and the windows' thread waits for the connection: where
// no bus runs, libdbus forks the process to look for one to start, some 6 to
// 8 ms of the splash's show. The connection is the process's, made once, so
// a thread of its own makes it while the main window is built and the
// start-up check runs, and the bridge finds it made. Made from a thread
// other than the windows', the connection delivers at once rather than from
// the first event loop on; nothing is registered on it that early.
class SessionBusWarmUp {
public:
    // Only once the QApplication exists.
    SessionBusWarmUp();
    ~SessionBusWarmUp();
    SessionBusWarmUp(const SessionBusWarmUp&) = delete;
    SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

    // Whether the platform Qt runs on has the bridge (the desktop ones;
    // off screen there is none and nothing to connect).
    static bool Needed();
    // Before the QApplication goes.
    void Wait();

private:
    std::thread m_thread;
};
