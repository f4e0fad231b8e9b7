/*
 * Watches an X display from outside the programs on it and tells when a process's window was first
 * painted and whether it answers input. The constructor subscribes to new top-level windows, and
 * Handle then follows each one, filling the m_windows table with owner, splash flag and time of
 * first damage. Nothing runs in the background: events are read only while a waiting method calls
 * Pump, so times are as fine as those calls are frequent. Reset comes before each program start,
 * and the waiting methods take a deadline.
 */
#include "XWatch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <poll.h>

#include <xcb/xcbext.h>

namespace {

// The two requests of the DAMAGE extension we need, framed by hand (the
// extension's client library is not otherwise needed here).
xcb_extension_t g_damage = {"DAMAGE", 0};

// These structs are the bytes as they go over the wire, so field order and sizes must stay. The
// major opcode and the length are left 0 by the callers because xcb_send_request fills them in.
struct DamageQueryVersion {
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t clientMajor;
    uint32_t clientMinor;
};

struct DamageCreate {
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

// Only the head of the event, which is 32 bytes long on the wire; Handle needs no more than the
// drawable.
struct DamageNotify {
    uint8_t responseType;
    uint8_t level;
    uint16_t sequence;
    uint32_t drawable;
    uint32_t damage;
    uint32_t timestamp;
};

constexpr uint8_t kReportNonEmpty = 3;  // one event when the damage first becomes non-empty

unsigned SendDamageRequest(xcb_connection_t* c, void* request, size_t size, uint8_t minor, bool reply)
{
    // xcb_send_request may use the two entries before the vector it is given, so the request
    // starts at parts[2] and parts + 2 is passed.
    struct iovec parts[4];
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    parts[3].iov_base = nullptr;
    // Fills up to a multiple of four, as the protocol demands: a size of 13 gives 3, while 12 or
    // 16 gives 0.
    parts[3].iov_len = -size & 3;
    xcb_protocol_request_t info = {2, &g_damage, minor, static_cast<uint8_t>(!reply)};
    return xcb_send_request(c, reply ? XCB_REQUEST_CHECKED : 0, parts + 2, &info);
}

}  // namespace

XWatch::XWatch(const std::string& display)
{
    m_connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, and that too must be released. The null
    // left behind tells the destructor there is nothing to close.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &g_damage);
    if (!damage || !damage->present)
        return;
    m_damageMajor = damage->major_opcode;
    // The server refuses other DAMAGE requests until the client has announced its version. The
    // reply is awaited but its content is not used.
    DamageQueryVersion version{0, 0, 0, 1, 1};
    unsigned seq = SendDamageRequest(m_connection, &version, sizeof version, 0, true);
    xcb_generic_error_t* error = nullptr;
    free(xcb_wait_for_reply(m_connection, seq, &error));
    free(error);
    m_damageEvent = damage->first_event;

    m_pidAtom = Atom("_NET_WM_PID");
    m_typeAtom = Atom("_NET_WM_WINDOW_TYPE");
    m_splashAtom = Atom("_NET_WM_WINDOW_TYPE_SPLASH");
    m_protocolsAtom = Atom("WM_PROTOCOLS");
    m_pingAtom = Atom("_NET_WM_PING");
    m_deleteAtom = Atom("WM_DELETE_WINDOW");
    // New top-level windows, and the answers to pings, which go to the root
    // for its structure listeners.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
}

XWatch::~XWatch()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t XWatch::Atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : 0;
    free(reply);
    return atom;
}

// Windows of an earlier start can no longer match, and late events for them find no entry and are
// ignored.
void XWatch::Reset() { m_windows.clear(); }

// Asks the server for the owner and type, one round trip each. A missing property or a window
// already gone leaves the entry as it was, so a later call can still complete it.
void XWatch::LearnOwner(xcb_window_t window, Window& w)
{
    xcb_get_property_reply_t* pid = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    if (pid && xcb_get_property_value_length(pid) >= 4)
        w.pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(pid)));
    free(pid);
    xcb_get_property_reply_t* type = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_typeAtom, XCB_ATOM_ATOM, 0, 8), nullptr);
    if (type) {
        auto* atoms = static_cast<xcb_atom_t*>(xcb_get_property_value(type));
        for (int i = 0; i < xcb_get_property_value_length(type) / 4; ++i)
            w.splash = w.splash || atoms[i] == m_splashAtom;
    }
    free(type);
}

void XWatch::Handle(xcb_generic_event_t* event)
{
    // The top bit marks events sent by another client, as ping answers are: 0xA1 becomes 0x21, the
    // plain client message.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_CREATE_NOTIFY) {
        // Watched from its creation, so no paint can come before the watch.
        auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
        if (created->parent != m_root)
            return;
        m_windows[created->window];
        // The damage id is not kept, because events are matched by their drawable.
        DamageCreate request{0, 1, 0, xcb_generate_id(m_connection), created->window, kReportNonEmpty, {}};
        SendDamageRequest(m_connection, &request, sizeof request, 1, false);
        // Its owner is learnt as the program names it, before it is shown: a
        // splash closed a few milliseconds after its paint may be gone by
        // the time the watch reads its damage, and with it its properties.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, created->window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    } else if (type == XCB_PROPERTY_NOTIFY) {
        auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
        auto it = m_windows.find(changed->window);
        if (it != m_windows.end() && (changed->atom == m_pidAtom || changed->atom == m_typeAtom))
            LearnOwner(it->first, it->second);
    } else if (type == m_damageEvent) {
        auto* damage = reinterpret_cast<DamageNotify*>(event);
        auto it = m_windows.find(damage->drawable);
        if (it != m_windows.end() && !it->second.drawn) {
            it->second.drawn = true;
            // This is the moment the event is read, not the server's timestamp, so that it can be
            // compared with the caller's own clock.
            it->second.drawnAt = Clock::now();
            if (!it->second.pid)
                LearnOwner(it->first, it->second);
        }
    } else if (type == XCB_CLIENT_MESSAGE) {
        auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (message->type == m_protocolsAtom && message->data.data32[0] == m_pingAtom)
            m_lastPong = message->data.data32[1];
    }
}

// Returns false only when the connection is broken. True may come before until and without any
// event, so callers check their condition and loop.
bool XWatch::Pump(Clock::time_point until)
{
    for (;;) {
        // Xcb may already hold events that poll on the socket would not show, so its queue is
        // emptied before any wait.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            Handle(event);
            free(event);
        }
        if (xcb_connection_has_error(m_connection))
            return false;
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
        if (left <= 0)
            return true;
        // The wait is rounded up, so that a rest below a millisecond does not become 0 and spin:
        // 300 microseconds wait 1 ms, 1500 wait 2 ms, the upper limit.
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // Short waits: the caller looks at what arrived after each.
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left / 1000 + 1, 2)));
        if (!(fd.revents & POLLIN))
            return true;
    }
}

// Checks the table before pumping, so a window painted earlier is found at once. On false, drawn
// is left untouched.
bool XWatch::WaitDrawn(pid_t pid, bool splash, Clock::time_point deadline, Drawn& drawn)
{
    while (Clock::now() < deadline) {
        for (auto& [window, w] : m_windows) {
            if (w.drawn && w.pid == pid && w.splash == splash) {
                drawn = {window, w.splash, w.drawnAt};
                return true;
            }
        }
        if (!Pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(2))))
            return false;
    }
    return false;
}

bool XWatch::Ping(xcb_window_t window, Clock::time_point deadline)
{
    static uint32_t stamp = 1;
    // Each ping has its own number, so a late answer to an earlier one is not taken for this
    // one's.
    const uint32_t mine = ++stamp;
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = m_protocolsAtom;
    ping.data.data32[0] = m_pingAtom;
    ping.data.data32[1] = mine;
    ping.data.data32[2] = window;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
    xcb_flush(m_connection);
    while (Clock::now() < deadline && m_lastPong != mine) {
        if (!Pump(std::min(deadline, Clock::now() + std::chrono::milliseconds(2))))
            return false;
    }
    return m_lastPong == mine;
}

bool XWatch::AnswersInput(xcb_window_t window, Clock::time_point deadline)
{
    // Shift down and up: a key every window takes without doing anything.
    constexpr uint8_t kShiftKeycode = 50;
    for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t key{};
        key.response_type = type;
        key.detail = kShiftKeycode;
        key.root = m_root;
        key.event = window;
        key.child = XCB_NONE;
        key.same_screen = 1;
        key.event_x = key.event_y = 10;
        // Not flushed here: the flush in Ping sends the keys along, ahead of the ping, so its
        // answer comes after them.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE,
                       reinterpret_cast<const char*>(&key));
    }
    // The first answer may leave the program between taking the key and
    // handing it on; by the second, that round is done.
    return Ping(window, deadline) && Ping(window, deadline);
}

// Only asks, as a window manager's close button does; the program decides, and the caller has to
// wait for its end.
void XWatch::RequestClose(xcb_window_t window)
{
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = m_protocolsAtom;
    close.data.data32[0] = m_deleteAtom;
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(m_connection);
}
