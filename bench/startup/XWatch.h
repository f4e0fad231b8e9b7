#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include <sys/types.h>

#include <xcb/xcb.h>

// Watches an X server from outside, as a person in front of it would see
// the windows of a program: when a top-level window of the process has been
// drawn (its first damage, which only a real paint after a real expose
// produces), and whether the program answers input once it is there.
class XWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to the display; Ok() tells whether that worked.
    explicit XWatch(const std::string& display);
    ~XWatch();
    XWatch(const XWatch&) = delete;
    XWatch& operator=(const XWatch&) = delete;
    bool Ok() const { return m_connection && m_damageEvent >= 0; }

    struct Drawn {
        xcb_window_t window = 0;
        bool splash = false;  // _NET_WM_WINDOW_TYPE_SPLASH
        Clock::time_point at;
    };
    // Waits until a top-level window of pid has been drawn that is the
    // splash (splash true) or any other window; false at the deadline.
    bool WaitDrawn(pid_t pid, bool splash, Clock::time_point deadline, Drawn& drawn);
    // Sends the window a key press and release and then two pings one after
    // the other (_NET_WM_PING, answered by the program's event loop, which
    // takes its events in order): true when the second is answered, so the
    // key has been handed to the window.
    bool AnswersInput(xcb_window_t window, Clock::time_point deadline);
    // Asks the window to close, as the window manager's close button does.
    void RequestClose(xcb_window_t window);

    // Forgets the windows seen so far (between two starts).
    void Reset();

private:
    struct Window {
        pid_t pid = 0;          // 0 until asked
        bool splash = false;
        bool drawn = false;
        Clock::time_point drawnAt;
    };
    xcb_atom_t Atom(const char* name);
    void Handle(xcb_generic_event_t* event);
    // Handles what arrived within the time; false when the connection broke.
    bool Pump(Clock::time_point until);
    void LearnOwner(xcb_window_t window, Window& w);
    bool Ping(xcb_window_t window, Clock::time_point deadline);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_damageMajor = -1;
    int m_damageEvent = -1;
    std::map<xcb_window_t, Window> m_windows;
    xcb_atom_t m_pidAtom = 0, m_typeAtom = 0, m_splashAtom = 0, m_protocolsAtom = 0, m_pingAtom = 0,
               m_deleteAtom = 0;
    uint32_t m_lastPong = 0;
};
