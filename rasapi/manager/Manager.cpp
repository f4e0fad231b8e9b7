#include "rasapi/manager/Manager.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/ThreadIfGiven.h"
#include "rasapi/Devices.h"
#include "rasapi/Machine.h"
#include "rasapi/PhoneBook.h"
#include "rasapi/RasApi.h"
#include "rasapi/TextFile.h"

namespace rasapi {
namespace {

using wire::Frame;
using wire::Num;
using wire::ToNum;

// Without connections and requests for this long, the manager ends; the
// next call of the library starts it again.
constexpr auto kIdleExit = std::chrono::seconds(30);
// What a client has for sending its request once connected (program time,
// but never less than the floor: a busy machine is slow in real time).
constexpr uint32_t kRequestMs = 10000;
constexpr auto kRequestFloor = std::chrono::milliseconds(500);
// Requests served at once; beyond that a client is turned away with 711.
constexpr int kMaxRequests = 64;
// Watches at once (a process of the library keeps one); beyond that a
// client is told 711 and asks its questions one by one.
constexpr size_t kMaxWatchers = 64;
// A client that does not read its answers or notices loses them.
constexpr timeval kWriteTimeout{5, 0};

Frame Error(uint32_t code) { return {"err", Num(code)}; }

// Whether every byte of the client's request has come: a client writes its
// request as it connects, so by the time the connection is taken it is
// mostly there, and reading it then waits for nothing.
bool RequestArrived(int fd)
{
    uint32_t total = 0;
    int waiting = 0;
    return ::recv(fd, &total, sizeof total, MSG_PEEK | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof total) &&
           ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= 0 &&
           static_cast<uint64_t>(waiting) >= uint64_t{total} + sizeof total;
}

// Answered from the manager's lists at once, without waiting on anything.
bool IsQuestion(const Frame& request)
{
    const std::string& cmd = request[0];
    return cmd == "hello" || cmd == "status" || cmd == "list" || cmd == "stats" || cmd == "subhandle" ||
           cmd == "watch";
}

// Program milliseconds, from far enough on that a connection taken over
// from an earlier manager can have started before this one.
uint64_t Ticks() { return platform::clock::TickCount64() + (uint64_t{1} << 40); }

uint32_t LinkSpeed(const Rule& rule, const std::string& deviceType)
{
    if (rule.speed)
        return rule.speed;
    if (IEquals(deviceType, "isdn"))
        return 64000;
    if (IEquals(deviceType, "modem"))
        return 56000;
    return 10000000;
}

bool ProcessAlive(pid_t pid) { return pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH; }

// The process the machine belongs to, when $PLATFORM_OWNER_PID names one
// (a test's); 0 for a machine of its own.
pid_t MachineOwner()
{
    const char* value = std::getenv("PLATFORM_OWNER_PID");
    const long pid = value ? std::strtol(value, nullptr, 10) : 0;
    return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// Texts that go into the manager's files one per line, as the phone book
// keeps them: no control character may end a line early.
bool OneLine(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::filesystem::path ConnectionsFile() { return RasFolder() / "connections"; }

// Real microseconds since boot: the one clock that goes on while no manager
// runs. Finer than the program's milliseconds, so that a fast test clock does
// not make its rounding whole program seconds.
uint64_t BootUs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

// Changes with every start of the machine: connections never outlive one.
std::string BootId()
{
    return Trim(ReadWholeFile("/proc/sys/kernel/random/boot_id").value_or(""));
}

uint64_t RealToProgramMs(uint64_t realMs)
{
    const double scale = platform::clock::TimeScale();
    return scale > 0 ? static_cast<uint64_t>(static_cast<double>(realMs) / scale) : realMs;
}

// The boot stamps outgrow 32 bits (microseconds after 71 minutes,
// milliseconds after 49 days of uptime).
std::optional<uint64_t> ParseStamp(const std::string& text)
{
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

uint64_t RealUsToProgramMs(uint64_t realUs)
{
    const double scale = platform::clock::TimeScale();
    const double ms = static_cast<double>(realUs) / 1000.0;
    return static_cast<uint64_t>(scale > 0 ? ms / scale : ms);
}

}  // namespace

Manager::Manager(std::filesystem::path root) : m_root(std::move(root)), m_owner(MachineOwner())
{
    // A process descriptor cannot be fooled by a reused number; a kernel
    // without them is asked by number.
    if (m_owner > 0) {
        m_ownerFd = static_cast<int>(::syscall(SYS_pidfd_open, m_owner, 0));
        m_ownerGone = m_ownerFd < 0 && errno == ESRCH;
    }
    // Handles of a manager that was restarted must not name connections of the new one.
    std::random_device rd;
    m_nextHandle = 0x10000 + (rd() % 0x7000) * 0x10;
    std::lock_guard lock(m_lock);
    restoreConnections();
}

Manager::~Manager()
{
    stop();
    if (m_housekeeping.joinable())
        m_housekeeping.join();
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_threads == 0; });
    if (m_ownerFd >= 0)
        ::close(m_ownerFd);
}

bool Manager::ownerGone()
{
    if (m_owner <= 0 || m_ownerGone)
        return m_ownerGone;
    if (m_ownerFd >= 0) {
        pollfd ended{m_ownerFd, POLLIN, 0};
        m_ownerGone = ::poll(&ended, 1, 0) > 0;
    } else {
        m_ownerGone = !ProcessAlive(m_owner);
    }
    return m_ownerGone;
}

template <class F>
void Manager::spawn(F f)
{
    {
        std::lock_guard lock(m_lock);
        ++m_threads;
    }
    try {
        std::thread([this, f = std::move(f)]() mutable {
            f();
            std::lock_guard lock(m_lock);
            --m_threads;
            m_changed.notify_all();
        }).detach();
    } catch (...) {
        std::lock_guard lock(m_lock);
        --m_threads;
        throw;
    }
}

void Manager::run(int listenFd, const std::filesystem::path& socketPath)
{
    {
        std::lock_guard lock(m_lock);
        m_socketPath = socketPath;
    }
    ::fcntl(listenFd, F_SETFL, ::fcntl(listenFd, F_GETFL) | O_NONBLOCK);
    m_housekeeping = std::thread([this, socketPath] { housekeeping(socketPath); });
    std::vector<std::shared_ptr<Connection>> restored;
    {
        std::lock_guard lock(m_lock);
        restored.swap(m_restored);
    }
    for (const auto& c : restored)
        spawn([this, c] { liveUntilClosed(c); });

    bool starved = false;
    while (true) {
        {
            std::lock_guard lock(m_lock);
            if (m_stopping)
                break;
        }
        pollfd pfd{listenFd, POLLIN, 0};
        if (::poll(&pfd, 1, 200) <= 0)
            continue;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            // Out of descriptors or memory: the clients being served give theirs back soon.
            if (!starved)
                std::fprintf(stderr, "rasmand: accept: %s; waiting\n", std::strerror(errno));
            starved = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        starved = false;
        pid_t peer = 0;
        if (!wire::PeerIsOurUser(fd, &peer)) {
            ::close(fd);
            continue;
        }
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kWriteTimeout, sizeof kWriteTimeout);
        std::optional<Frame> request;
        const bool arrived = RequestArrived(fd);
        if (arrived)
            request = wire::ReadFrame(fd);
        // The library's frequent questions (the program's connection watch
        // asks for the list several times a second) are answered here: a
        // thread of their own made each wait for it to start. They wait for
        // nothing, so they are answered even while stalled clients hold
        // every place for requests.
        const bool answerHere = arrived && (!request || IsQuestion(*request));
        bool refuse = false;
        {
            std::lock_guard lock(m_lock);
            m_lastActivity = Clock::now();
            refuse = !answerHere && m_requests >= kMaxRequests;
            if (refuse && !m_reading.empty()) {
                // Full: the client that has taken longest over its request
                // goes. The library writes its request as it connects, so
                // turning the newcomer away instead would let a client that
                // stalls again and again keep everyone else out.
                ::shutdown(m_reading.front(), SHUT_RDWR);
                m_reading.pop_front();
                refuse = false;
            }
            if (!refuse)
                ++m_requests;
            // A reader from the moment it has its place, not once its
            // thread runs: on a busy machine the threads start late and in
            // any order, and a newcomer would find every place held and no
            // reader to turn away, or turn away one that came after it.
            if (!refuse && !answerHere && !request)
                m_reading.push_back(fd);
        }
        if (answerHere) {
            serve(fd, peer, request ? std::move(request) : Frame{});
            continue;
        }
        if (!refuse) {
            try {
                spawn([this, fd, peer, request = std::move(request)]() mutable { serve(fd, peer, std::move(request)); });
                continue;
            } catch (const std::system_error&) {
                std::lock_guard lock(m_lock);
                --m_requests;
                std::erase(m_reading, fd);
            }
        }
        wire::WriteFrame(fd, Error(ERROR_RASMAN_CANNOT_INITIALIZE));
        ::close(fd);
    }
}

void Manager::stop()
{
    std::lock_guard lock(m_lock);
    if (m_stopping)
        return;
    m_stopping = true;
    for (auto& [h, c] : m_connections)
        c->hangUp = true;
    publish();
    // The watchers learn that this manager has gone and ask the next one.
    closeWatchers();
    m_changed.notify_all();
    // The connections end with this manager; a client that comes now starts the next one.
    std::error_code ec;
    std::filesystem::remove(ConnectionsFile(), ec);
    if (!m_socketPath.empty())
        ::unlink(m_socketPath.c_str());
}

void Manager::serve(int fd, pid_t peer, std::optional<Frame> request)
{
    bool keepFd = false;
    bool placeGiven = false;
    const auto within = std::max<std::chrono::nanoseconds>(platform::clock::ToRealMs(kRequestMs), kRequestFloor);
    if (!request) {
        request = wire::ReadFrame(fd, within);
        std::lock_guard lock(m_lock);
        if (auto it = std::find(m_reading.begin(), m_reading.end(), fd); it != m_reading.end())
            m_reading.erase(it);
        // A client that left without a whole request gives its place back
        // with its leaving the readers: when many go at once, a newcomer
        // must not find every place still held by clients already gone.
        if (!request || request->empty()) {
            --m_requests;
            placeGiven = true;
        }
    }
    if (request && !request->empty()) {
        Frame reply = handle(*request, fd, peer, keepFd);
        // Stopped before the answer: whoever asked finds this manager gone
        // (its socket and its connections) once it has the answer.
        if ((*request)[0] == "quit")
            stop();
        if (!reply.empty())
            wire::WriteFrame(fd, reply);
    }
    if (!keepFd)
        ::close(fd);
    if (placeGiven)
        return;
    std::lock_guard lock(m_lock);
    --m_requests;
}

Frame Manager::handle(const Frame& r, int fd, pid_t peer, bool& keepFd)
{
    const std::string& cmd = r[0];
    auto arg = [&](size_t i) { return i < r.size() ? ToNum(r[i]) : 0u; };
    if (cmd == "hello")
        return {"ok", Num(static_cast<uint64_t>(::getpid()))};
    if (cmd == "dial")
        return dial(r, fd, peer, keepFd);
    if (cmd == "status")
        return status(arg(1));
    if (cmd == "list")
        return list();
    if (cmd == "watch")
        return watch(fd, keepFd);
    if (cmd == "stats")
        return stats(arg(1));
    if (cmd == "hangup")
        return hangUp(arg(1), peer);
    if (cmd == "drop")
        return drop(arg(1), arg(2), arg(3));
    if (cmd == "subhandle") {
        std::lock_guard lock(m_lock);
        Link* link = nullptr;
        auto c = findConnection(arg(1), &link);
        if (!c || link)
            return Error(ERROR_INVALID_HANDLE);
        for (const Link& l : c->links) {
            if (l.subEntry == arg(2))
                return {"ok", Num(l.handle)};
        }
        return Error(ERROR_INVALID_PARAMETER);
    }
    if (cmd == "quit")
        return {"ok"};
    return Error(ERROR_INVALID_PARAMETER);
}

std::shared_ptr<Manager::Connection> Manager::findConnection(uint32_t handle, Link** link)
{
    *link = nullptr;
    if (auto it = m_connections.find(handle); it != m_connections.end())
        return it->second;
    if (auto it = m_linkHandles.find(handle); it != m_linkHandles.end()) {
        auto c = m_connections.find(it->second.first);
        if (c == m_connections.end())
            return nullptr;
        *link = &c->second->links[it->second.second];
        return c->second;
    }
    return nullptr;
}

bool Manager::portInUse(const std::string& port) const
{
    for (const auto& [h, c] : m_connections) {
        if (c->phase == Phase::Closing || c->hangUp)
            continue;
        for (const Link& l : c->links) {
            if (l.port == port)
                return true;
        }
    }
    return false;
}

Frame Manager::dial(const Frame& r, int fd, pid_t peer, bool& keepFd)
{
    if (r.size() < 6)
        return Error(ERROR_INVALID_PARAMETER);
    const uint32_t count = ToNum(r[5]);
    if (count == 0 || count > 16 || r.size() != 6 + 4 * count)
        return Error(ERROR_INVALID_PARAMETER);
    // Each of these reaches dialed.log and the connections file: a line feed
    // would add a line of the caller's making.
    if (!r[1].empty() && CheckEntryName(r[1].c_str()) != 0)
        return Error(ERROR_INVALID_NAME);
    if (!OneLine(r[3]))
        return Error(ERROR_INVALID_PARAMETER);
    for (uint32_t i = 0; i < count; ++i) {
        for (size_t f = 7; f <= 9; ++f) {
            if (!OneLine(r[f + 4 * i]))
                return Error(ERROR_INVALID_PARAMETER);
        }
    }
    auto c = std::make_shared<Connection>();
    c->entry = r[1];
    c->osClass = static_cast<int>(ToNum(r[2]));
    c->user = r[3];
    c->password = r[4];
    c->dialer = peer;
    const std::vector<Device> devices = LoadDevices();
    const Network network = LoadNetwork();
    c->hangUpLag = network.hangUpLag;
    for (uint32_t i = 0; i < count; ++i) {
        Link link;
        link.subEntry = ToNum(r[6 + 4 * i]);
        link.deviceType = r[7 + 4 * i];
        link.deviceName = r[8 + 4 * i];
        link.number = r[9 + 4 * i];
        link.rule = network.match(link.number, link.deviceName);
        link.outcome = (i == 1 && link.rule.hasChannel2) ? link.rule.channel2 : link.rule.outcome;
        link.bps = LinkSpeed(link.rule, link.deviceType);
        c->links.push_back(link);
    }

    // The line's thread comes first: a manager that can make none refuses
    // the dial before anyone has seen it, and serves the other lines on.
    try {
        spawn([this, c] {
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [&] { return c->answered || c->refused; });
                if (c->refused)
                    return;
            }
            runConnection(c);
        });
    } catch (const std::system_error&) {
        std::fprintf(stderr, "rasmand: no thread for a dial of %s\n", c->entry.c_str());
        return Error(ERROR_RASMAN_CANNOT_INITIALIZE);
    }
    {
        std::lock_guard lock(m_lock);
        const auto refuse = [&](uint32_t error) {
            c->refused = true;
            m_changed.notify_all();
            return Error(error);
        };
        // Each link takes a free port of its device, as a modem or an ISDN B channel is taken.
        for (size_t i = 0; i < c->links.size(); ++i) {
            Link& link = c->links[i];
            unsigned refused = 0;
            for (const Device& d : devices) {
                if (!IEquals(d.name, link.deviceName) || (!link.deviceType.empty() && !IEquals(d.type, link.deviceType)))
                    continue;
                if (d.refuses && d.refuseError)
                    refused = d.refuseError;
                if (d.refuses || portInUse(d.port))
                    continue;
                bool takenHere = false;
                for (size_t j = 0; j < i; ++j)
                    takenHere = takenHere || c->links[j].port == d.port;
                if (takenHere)
                    continue;
                link.port = d.port;
                if (link.deviceType.empty())
                    link.deviceType = d.type;
                break;
            }
            if (link.port.empty())
                return refuse(refused ? refused : ERROR_PORT_NOT_AVAILABLE);
        }
        c->handle = m_nextHandle;
        m_nextHandle += 0x10;
        for (size_t i = 0; i < c->links.size(); ++i) {
            c->links[i].handle = c->handle + 1 + static_cast<uint32_t>(i);
            m_linkHandles[c->links[i].handle] = {c->handle, i};
        }
        m_connections[c->handle] = c;
        publish();
    }
    for (const Link& link : c->links)
        AppendLine(DialedLogFile(), c->entry + ";" + link.number + ";" + link.deviceName + ";" + c->user);

    // The answer goes out before the first notice can. A dialer gone
    // before it has its answer leaves the line hung up, and the watchers
    // see it so as soon as anyone can, not once the line's thread runs.
    const bool answered = wire::WriteFrame(fd, {"ok", Num(c->handle)});
    c->sessionFd = fd;
    keepFd = true;
    std::lock_guard lock(m_lock);
    if (!answered) {
        c->hangUp = true;
        publish();
    }
    c->answered = true;
    m_changed.notify_all();
    return {};
}

bool Manager::pause(Connection& c, uint32_t programMs, const Link* link)
{
    std::unique_lock lock(m_lock);
    auto until = Clock::now() + platform::clock::ToRealMs(programMs);
    m_changed.wait_until(lock, until, [&] { return c.hangUp || (link && link->gone); });
    return !c.hangUp;
}

bool Manager::awaitRelease(Connection& c, const Link& link)
{
    // Nothing tells the manager that the file came: it looks now and then.
    const auto look = std::chrono::milliseconds(20);
    for (;;) {
        std::error_code ec;
        const bool released = std::filesystem::exists(ReleaseFile(), ec);
        std::unique_lock lock(m_lock);
        if (c.hangUp)
            return false;
        if (released || link.gone)
            return true;
        m_changed.wait_for(lock, look, [&] { return c.hangUp || link.gone; });
    }
}

void Manager::emit(Connection& c, uint32_t subEntry, uint32_t state, uint32_t error)
{
    std::lock_guard lock(c.writeLock);
    if (c.sessionFd >= 0 && !wire::WriteFrame(c.sessionFd, {"ev", Num(subEntry), Num(state), Num(error)})) {
        ::close(c.sessionFd);
        c.sessionFd = -1;
    }
}

void Manager::endSession(Connection& c)
{
    std::lock_guard lock(c.writeLock);
    if (c.sessionFd >= 0) {
        wire::WriteFrame(c.sessionFd, {"end"});
        ::close(c.sessionFd);
        c.sessionFd = -1;
    }
}

void Manager::dialLink(Connection& c, size_t index)
{
    Link& link = c.links[index];
    const bool multilink = c.links.size() > 1;
    std::vector<uint32_t> steps;
    if (multilink)
        steps = {RASCS_OpenPort, RASCS_PortOpened, RASCS_ConnectDevice, RASCS_DeviceConnected, RASCS_Authenticate,
                 RASCS_Authenticated};
    else if (c.osClass == 1)
        steps = {RASCS_OpenPort,      RASCS_PortOpened, RASCS_ConnectDevice,       RASCS_DeviceConnected,
                 RASCS_AllDevicesConnected, RASCS_Authenticate, RASCS_StartAuthentication, RASCS_Authenticated};
    else
        steps = {RASCS_OpenPort,      RASCS_PortOpened, RASCS_ConnectDevice, RASCS_DeviceConnected,
                 RASCS_AllDevicesConnected, RASCS_Authenticate, RASCS_Authenticated, RASCS_Projected};

    // The device taken out of the machine: the step under way fails.
    auto gone = [&] {
        std::lock_guard lock(m_lock);
        return link.gone;
    };
    auto failHere = [&](uint32_t state) {
        {
            std::lock_guard lock(m_lock);
            link.state = state;
            link.error = ERROR_HARDWARE_FAILURE;
            link.failed = true;
            publish();
        }
        emit(c, link.subEntry, state, ERROR_HARDWARE_FAILURE);
    };
    for (uint32_t s : steps) {
        if (!pause(c, s == RASCS_PortOpened ? link.rule.portOpenDelay : link.rule.delayFor(s), &link))
            return;
        uint32_t error = 0;
        if (gone())
            error = ERROR_HARDWARE_FAILURE;
        else if (link.outcome.error && link.outcome.state == s)
            error = link.outcome.error;
        else if (s == RASCS_Authenticate && !link.rule.acceptsLogin(c.user, c.password))
            error = ERROR_AUTHENTICATION_FAILURE;
        {
            std::lock_guard lock(m_lock);
            link.state = s;
            link.error = error;
            link.failed = error != 0;
            publish();
        }
        emit(c, link.subEntry, s, error);
        if (error)
            return;
        if (link.outcome.stuck && link.outcome.state == s) {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] { return c.hangUp || link.gone; });
            if (c.hangUp)
                return;
            lock.unlock();
            failHere(s);
            return;
        }
        if (link.outcome.held && link.outcome.state == s) {
            if (!awaitRelease(c, link))
                return;
            if (gone()) {
                failHere(s);
                return;
            }
        }
    }
    const uint32_t last = multilink ? RASCS_SubEntryConnected : RASCS_Connected;
    if (!pause(c, link.rule.delayFor(last), &link))
        return;
    if (gone()) {
        failHere(steps.back());
        return;
    }
    {
        std::lock_guard lock(m_lock);
        link.state = RASCS_Connected;
        link.up = true;
        link.upSince = Ticks();
        publish();
    }
    if (multilink)
        emit(c, link.subEntry, RASCS_SubEntryConnected, 0);
}

void Manager::runConnection(std::shared_ptr<Connection> c)
{
    const bool multilink = c->links.size() > 1;
    if (multilink) {
        // The links dial at once; one the machine gives no thread for dials
        // on this one, after the others have begun.
        std::vector<std::thread> links;
        std::vector<size_t> here;
        for (size_t i = 0; i < c->links.size(); ++i) {
            std::thread link = platform::ThreadIfGiven([this, c, i] { dialLink(*c, i); });
            if (link.joinable())
                links.push_back(std::move(link));
            else
                here.push_back(i);
        }
        for (size_t i : here)
            dialLink(*c, i);
        for (std::thread& t : links)
            t.join();
    } else {
        dialLink(*c, 0);
    }

    bool hungUp = false;
    bool hungUpElsewhere = false;
    bool connected = false;
    uint32_t state = 0, error = 0;
    {
        std::lock_guard lock(m_lock);
        c->password.clear();
        hungUp = c->hangUp;
        hungUpElsewhere = hungUp && c->hungUpBy != c->dialer;
        state = c->links[0].state;
        for (const Link& l : c->links)
            connected = connected || l.up;
        if (!hungUp && connected) {
            c->phase = Phase::Connected;
            c->state = state = RASCS_Connected;
            c->error = 0;
            c->connectedAt = Ticks();
            const Rule& rule = c->links[0].rule;
            auto now = Clock::now();
            if (rule.dropAfter)
                c->dropAt = now + platform::clock::ToRealMs(rule.dropAfter);
            for (Link& l : c->links) {
                if (l.subEntry == 2 && l.rule.drop2After && l.up) {
                    l.dropAt = now + platform::clock::ToRealMs(l.rule.drop2After);
                    l.dropError = l.rule.drop2Error;
                }
            }
            saveConnections();
        } else if (!hungUp) {
            c->phase = Phase::Failed;
            const Link* failed = &c->links[0];
            for (const Link& l : c->links) {
                if (l.failed) {
                    failed = &l;
                    break;
                }
            }
            c->state = state = failed->state;
            c->error = error = failed->error;
        }
        publish();
    }
    if (!hungUp) {
        if (multilink)
            emit(*c, 0, state, error);
        else if (connected)
            emit(*c, 1, RASCS_Connected, 0);
    } else if (hungUpElsewhere) {
        // Hung up by another process in the middle of the dial: the dialer
        // learns of it as a failed dial, as Windows tells it; only its own
        // hang-up ends the notices without a word.
        emit(*c, multilink ? 0 : 1, state, ERROR_USER_DISCONNECTION);
    }
    endSession(*c);
    liveUntilClosed(c);
}

void Manager::linkDown(Link& link, uint32_t error)
{
    if (!link.up)
        return;
    link.up = false;
    link.upUntil = Ticks();
    link.state = RASCS_Disconnected;
    link.error = error;
}

void Manager::liveUntilClosed(const std::shared_ptr<Connection>& c)
{
    std::unique_lock lock(m_lock);
    uint32_t closeError = 0;
    size_t savedUp = 0;
    for (const Link& l : c->links)
        savedUp += l.up;
    while (!c->hangUp) {
        if (c->phase == Phase::Connected) {
            auto now = Clock::now();
            std::optional<uint32_t> wholeDrop;
            for (auto [sub, error] : c->drops) {
                if (sub == 0)
                    wholeDrop = error;
                for (Link& l : c->links) {
                    if (l.subEntry == sub)
                        linkDown(l, error);
                }
            }
            if (!c->drops.empty()) {
                c->drops.clear();
                m_changed.notify_all();  // the drop's asker waits for this
            }
            if (c->dropAt && now >= *c->dropAt)
                wholeDrop = c->links[0].rule.dropError;
            uint32_t lastLinkError = ERROR_DISCONNECTION;
            for (Link& l : c->links) {
                if (l.dropAt && now >= *l.dropAt) {
                    linkDown(l, l.dropError);
                    l.dropAt.reset();
                }
                if (!l.up && l.error)
                    lastLinkError = l.error;
            }
            bool anyUp = false;
            size_t upCount = 0;
            for (const Link& l : c->links) {
                anyUp = anyUp || l.up;
                upCount += l.up;
            }
            if (!anyUp && !wholeDrop)
                wholeDrop = lastLinkError;
            if (wholeDrop) {
                closeError = *wholeDrop;
                break;
            }
            if (upCount != savedUp) {
                savedUp = upCount;
                saveConnections();
            }
            publish();
        }
        std::optional<Clock::time_point> next = c->dropAt;
        for (const Link& l : c->links) {
            if (l.dropAt && (!next || *l.dropAt < *next))
                next = l.dropAt;
        }
        if (next)
            m_changed.wait_until(lock, *next);
        else
            m_changed.wait(lock);
    }

    // Hung up or dropped: the line reads disconnected for a while, then the handle is gone.
    c->phase = Phase::Closing;
    c->state = RASCS_Disconnected;
    c->error = closeError;
    c->endedAt = Ticks();
    for (Link& l : c->links)
        linkDown(l, closeError);
    publish();
    m_changed.notify_all();
    saveConnections();
    const uint32_t lag = c->hangUpLag;
    if (!m_stopping)
        m_changed.wait_for(lock, platform::clock::ToRealMs(lag), [&] { return m_stopping; });
    for (const Link& l : c->links)
        m_linkHandles.erase(l.handle);
    m_connections.erase(c->handle);
    publish();
    m_lastActivity = Clock::now();
    m_changed.notify_all();
}

Frame Manager::status(uint32_t handle)
{
    std::lock_guard lock(m_lock);
    return statusOf(handle);
}

Frame Manager::statusOf(uint32_t handle)
{
    Link* link = nullptr;
    auto c = findConnection(handle, &link);
    if (!c)
        return Error(ERROR_INVALID_HANDLE);
    const Link& shown = link ? *link : c->links[0];
    uint32_t state = c->state, error = c->error;
    if (c->hangUp && c->phase != Phase::Closing) {
        // Hung up: disconnected from that moment, also while the dial winds down.
        state = RASCS_Disconnected;
        error = 0;
    } else if (link || c->phase == Phase::Dialing) {
        state = shown.state;
        error = shown.error;
    }
    return {"ok", Num(state), Num(error), shown.deviceType, shown.deviceName, shown.number};
}

Frame Manager::list()
{
    std::lock_guard lock(m_lock);
    return listOf();
}

Frame Manager::listOf()
{
    Frame reply{"ok", "0"};
    uint32_t count = 0;
    for (const auto& [h, c] : m_connections) {
        if (c->phase == Phase::Closing || c->hangUp)
            continue;
        const Link& first = c->links[0];
        uint32_t state = c->phase == Phase::Dialing ? first.state : c->state;
        uint32_t error = c->phase == Phase::Dialing ? first.error : c->error;
        reply.insert(reply.end(), {Num(h), c->entry, first.deviceType, first.deviceName, Num(state), Num(error),
                                   first.number, first.rule.interface, Num(c->links.size())});
        ++count;
    }
    reply[1] = Num(count);
    return reply;
}

Frame Manager::snapshot()
{
    Frame frame = listOf();
    const size_t countAt = frame.size();
    frame.push_back("0");
    uint32_t count = 0;
    auto add = [&](uint32_t handle) {
        Frame s = statusOf(handle);
        if (s.size() < 6 || s[0] != "ok")
            return;
        frame.push_back(Num(handle));
        frame.insert(frame.end(), s.begin() + 1, s.begin() + 6);
        ++count;
    };
    for (const auto& [h, c] : m_connections) {
        add(h);
        for (const Link& l : c->links)
            add(l.handle);
    }
    frame[countAt] = Num(count);
    return frame;
}

Frame Manager::watch(int fd, bool& keepFd)
{
    std::lock_guard lock(m_lock);
    if (m_stopping || m_watchers.size() >= kMaxWatchers)
        return Error(ERROR_RASMAN_CANNOT_INITIALIZE);
    // Never blocked by a watcher that does not read: it loses its watch.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Sent here, under the lock, so that no later state can come before it.
    m_published = snapshot();
    if (!wire::WriteFrame(fd, m_published))
        return {};
    m_watchers.push_back(fd);
    keepFd = true;
    return {};
}

void Manager::publish()
{
    if (m_watchers.empty())
        return;
    Frame now = snapshot();
    if (now == m_published)
        return;
    m_published = std::move(now);
    std::erase_if(m_watchers, [&](int fd) {
        if (wire::WriteFrame(fd, m_published))
            return false;
        ::close(fd);
        return true;
    });
}

void Manager::closeWatchers()
{
    for (int fd : m_watchers)
        ::close(fd);
    m_watchers.clear();
}

void Manager::dropLeftWatchers()
{
    // A watcher writes nothing after its request: its socket turns readable
    // only when it has gone.
    const size_t before = m_watchers.size();
    std::erase_if(m_watchers, [](int fd) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0)
            return false;
        ::close(fd);
        return true;
    });
    if (m_watchers.size() != before)
        m_lastActivity = Clock::now();
}

Frame Manager::stats(uint32_t handle)
{
    std::lock_guard lock(m_lock);
    Link* link = nullptr;
    auto c = findConnection(handle, &link);
    if (!c)
        return Error(ERROR_INVALID_HANDLE);
    const uint64_t now = Ticks();
    uint64_t sent = 0, received = 0;
    uint32_t bps = 0;
    for (const Link& l : c->links) {
        if (link && &l != link)
            continue;
        if (l.upSince) {
            uint64_t ms = (l.up ? now : l.upUntil) - l.upSince;
            received += l.rule.receiveRate * ms / 1000;
            sent += l.rule.sendRate * ms / 1000;
        }
        if (l.up)
            bps += l.bps;
    }
    uint64_t duration = 0;
    if (c->connectedAt)
        duration = (c->endedAt ? c->endedAt : now) - c->connectedAt;
    return {"ok", Num(sent & 0xffffffffu), Num(received & 0xffffffffu), Num(bps), Num(duration & 0xffffffffu)};
}

Frame Manager::hangUp(uint32_t handle, pid_t peer)
{
    std::lock_guard lock(m_lock);
    Link* link = nullptr;
    auto c = findConnection(handle, &link);
    if (!c)
        return Error(ERROR_INVALID_HANDLE);
    if (link && c->phase == Phase::Connected) {
        // One link of a bundle goes; the connection stays while another is up.
        bool otherUp = false;
        for (const Link& l : c->links)
            otherUp = otherUp || (l.up && &l != link);
        if (otherUp) {
            linkDown(*link, 0);
            publish();
            m_changed.notify_all();
            return {"ok"};
        }
    }
    if (!c->hangUp)
        c->hungUpBy = peer;
    c->hangUp = true;
    publish();
    m_changed.notify_all();
    return {"ok"};
}

Frame Manager::drop(uint32_t handle, uint32_t subEntry, uint32_t error)
{
    std::unique_lock lock(m_lock);
    Link* link = nullptr;
    auto c = findConnection(handle, &link);
    if (!c || c->phase != Phase::Connected)
        return Error(ERROR_INVALID_HANDLE);
    if (link)
        subEntry = link->subEntry;
    c->drops.emplace_back(subEntry, error ? error : ERROR_DISCONNECTION);
    m_changed.notify_all();
    // Answered once the line's thread has taken the drop: whoever asked
    // reads the line (or the link) down from then on, not a moment later.
    m_changed.wait_for(lock, std::chrono::seconds(30),
                       [&] { return m_stopping || c->drops.empty() || c->phase != Phase::Connected; });
    return {"ok"};
}

void Manager::portsTakenAway(const std::vector<Device>& devices)
{
    // A port that will not open any more still has what runs on it.
    auto listed = [&](const Link& link) {
        for (const Device& d : devices)
            if (IEquals(d.name, link.deviceName) && d.port == link.port)
                return true;
        return false;
    };
    bool changed = false;
    for (auto& [h, c] : m_connections) {
        if (c->hangUp || (c->phase != Phase::Dialing && c->phase != Phase::Connected))
            continue;
        for (Link& link : c->links) {
            if (link.gone || link.failed || link.port.empty())
                continue;
            // Missing at two looks in a row: a file being rewritten reads
            // short for a moment.
            if (listed(link)) {
                link.missingLooks = 0;
                continue;
            }
            if (++link.missingLooks < 2)
                continue;
            // A link that came up while its bundle still dials is dropped
            // once the bundle is connected.
            if (c->phase == Phase::Dialing && link.up)
                continue;
            link.gone = true;
            if (link.up)
                c->drops.emplace_back(link.subEntry, ERROR_HARDWARE_FAILURE);
            changed = true;
        }
    }
    if (changed)
        m_changed.notify_all();
}

void Manager::housekeeping(const std::filesystem::path& socketPath)
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        m_changed.wait_until(lock, Clock::now() + std::chrono::milliseconds(200), [&] { return m_stopping; });
        if (m_stopping)
            return;
        std::error_code ec;
        if (!std::filesystem::exists(m_root, ec)) {
            ::unlink(socketPath.c_str());
            ::_exit(0);  // the machine is gone (a test ended)
        }
        for (auto& [h, c] : m_connections) {
            // A failed dial holds its port until hung up; when its dialer is gone nobody will.
            if (c->phase == Phase::Failed && !c->hangUp && !ProcessAlive(c->dialer)) {
                c->hangUp = true;
                publish();
                m_changed.notify_all();
            }
        }
        dropLeftWatchers();
        lock.unlock();
        const std::vector<Device> devices = LoadDevices();
        lock.lock();
        portsTakenAway(devices);
        // A test that failed or was killed left its machine: its lines go
        // down with the manager rather than keep it running for ever.
        if (ownerGone()) {
            lock.unlock();
            stop();
            return;
        }
        if (m_connections.empty() && m_requests == 0 && m_watchers.empty() &&
            Clock::now() - m_lastActivity > kIdleExit) {
            lock.unlock();
            stop();
            return;
        }
    }
}

void Manager::saveConnections()
{
    if (m_stopping)
        return;
    IniFile file;
    // The moment of the times below, on the clock the next manager reads:
    // taken with them, not after the files are written, or every line
    // comes back shorter by that write.
    const uint64_t now = Ticks();
    const uint64_t bootNow = BootUs();
    const auto steadyNow = Clock::now();
    auto remaining = [&](const std::optional<Clock::time_point>& at) {
        auto real = std::chrono::duration_cast<std::chrono::milliseconds>(*at - steadyNow).count();
        return Num(RealToProgramMs(static_cast<uint64_t>(std::max<long long>(real, 0))));
    };
    for (const auto& [h, c] : m_connections) {
        if (c->phase != Phase::Connected || c->hangUp)
            continue;
        IniSection s{Num(h), {}};
        s.set("entry", c->entry);
        s.set("class", Num(static_cast<uint64_t>(c->osClass)));
        s.set("user", c->user);
        s.set("lag", Num(c->hangUpLag));
        s.set("connected", Num(now - c->connectedAt));
        if (c->dropAt)
            s.set("drop", remaining(c->dropAt));
        s.set("links", Num(c->links.size()));
        for (size_t i = 0; i < c->links.size(); ++i) {
            const Link& l = c->links[i];
            const std::string k = Num(i + 1) + ".";
            s.set(k + "handle", Num(l.handle));
            s.set(k + "sub", Num(l.subEntry));
            s.set(k + "type", l.deviceType);
            s.set(k + "device", l.deviceName);
            s.set(k + "port", l.port);
            s.set(k + "number", l.number);
            s.set(k + "up", l.up ? "1" : "0");
            s.set(k + "since", Num(l.upSince ? now - l.upSince : 0));
            s.set(k + "until", Num(l.upUntil && !l.up ? now - l.upUntil : 0));
            s.set(k + "error", Num(l.error));
            if (l.dropAt) {
                s.set(k + "drop", remaining(l.dropAt));
                s.set(k + "droperror", Num(l.dropError));
            }
        }
        file.sections.push_back(std::move(s));
    }
    writeDialUpAdapters(now);
    IniSection stamp{"saved", {}};
    stamp.set("boot", Num(bootNow / 1000));
    stamp.set("bootus", Num(bootNow));
    stamp.set("bootid", BootId());
    file.sections.push_back(std::move(stamp));
    if (!WriteWholeFile(ConnectionsFile(), file.format()))
        std::fprintf(stderr, "rasmand: cannot write %s\n", ConnectionsFile().c_str());
}

// What the machine's network view shows of the connections that are up: a
// PPP adapter each, with counters that grow at the network file's rates
// (the IP helper of the dialer reads net/ppp).
void Manager::writeDialUpAdapters(uint64_t now)
{
    std::string lines;
    const int64_t wallNow = platform::clock::NowSeconds();
    for (const auto& [h, c] : m_connections) {
        if (c->phase != Phase::Connected || c->hangUp)
            continue;
        uint64_t rx = 0, tx = 0, upSince = 0;
        for (const Link& l : c->links) {
            if (!l.up)
                continue;
            rx += l.rule.receiveRate;
            tx += l.rule.sendRate;
            if (!upSince || l.upSince < upSince)
                upSince = l.upSince;
        }
        if (!upSince)
            continue;
        const uint32_t n = static_cast<uint32_t>(h & 0xffff);
        const int64_t since = wallNow - static_cast<int64_t>((now - upSince) / 1000);
        lines += Num(1000 + n) + " ppp" + Num(n) + " 10.64." + Num((n >> 8) & 0xff) + "." + Num(n % 250 + 2) + " " +
                 std::to_string(since) + " " + Num(rx) + " " + Num(tx) + "\n";
    }
    const std::filesystem::path file = platform::PlatformRoot() / "net" / "ppp";
    std::error_code ec;
    if (lines.empty()) {
        std::filesystem::remove(file, ec);
        return;
    }
    std::filesystem::create_directories(file.parent_path(), ec);
    WriteWholeFile(file, lines, 0644);
}

void Manager::restoreConnections()
{
    std::optional<std::string> text = ReadWholeFile(ConnectionsFile());
    if (!text)
        return;
    const IniFile file = IniFile::Parse(*text);
    const IniSection* stamp = file.find("saved");
    uint64_t savedBoot = 0;
    if (stamp) {
        if (auto us = ParseStamp(stamp->get("bootus")))
            savedBoot = *us;
        else
            savedBoot = ParseStamp(stamp->get("boot")).value_or(0) * 1000;
    }
    const uint64_t bootNow = BootUs();
    const uint64_t now = Ticks();
    if (!stamp || savedBoot > bootNow || stamp->get("bootid") != BootId())
        return;  // from before the machine started
    const uint64_t away = RealUsToProgramMs(bootNow - savedBoot);
    const auto steadyNow = Clock::now();
    auto ago = [&](const IniSection& s, const std::string& key) {
        uint64_t ms = ParseNumber(s.get(key)).value_or(0) + away;
        return now > ms ? now - ms : 1;
    };
    auto due = [&](const IniSection& s, const std::string& key) -> std::optional<Clock::time_point> {
        auto ms = ParseNumber(s.get(key));
        if (!ms)
            return std::nullopt;
        uint64_t left = *ms > away ? *ms - away : 0;
        return steadyNow + platform::clock::ToRealMs(static_cast<uint32_t>(std::min<uint64_t>(left, UINT32_MAX)));
    };
    const Network network = LoadNetwork();
    for (const IniSection& s : file.sections) {
        const uint32_t handle = ParseNumber(s.name).value_or(0);
        const uint32_t count = ParseNumber(s.get("links")).value_or(0);
        if (!handle || count == 0 || count > 16 || m_connections.count(handle))
            continue;
        auto c = std::make_shared<Connection>();
        c->handle = handle;
        c->entry = s.get("entry");
        c->osClass = static_cast<int>(ParseNumber(s.get("class")).value_or(4));
        c->user = s.get("user");
        c->hangUpLag = ParseNumber(s.get("lag")).value_or(network.hangUpLag);
        c->phase = Phase::Connected;
        c->state = RASCS_Connected;
        c->connectedAt = ago(s, "connected");
        c->dropAt = due(s, "drop");
        bool valid = true;
        for (uint32_t i = 0; i < count && valid; ++i) {
            const std::string k = Num(i + 1) + ".";
            Link l;
            l.handle = ParseNumber(s.get(k + "handle")).value_or(0);
            l.subEntry = ParseNumber(s.get(k + "sub")).value_or(1);
            l.deviceType = s.get(k + "type");
            l.deviceName = s.get(k + "device");
            l.port = s.get(k + "port");
            l.number = s.get(k + "number");
            l.rule = network.match(l.number, l.deviceName);
            l.outcome = l.rule.outcome;
            l.bps = LinkSpeed(l.rule, l.deviceType);
            l.up = s.get(k + "up") == "1";
            l.state = l.up ? RASCS_Connected : RASCS_Disconnected;
            l.error = ParseNumber(s.get(k + "error")).value_or(0);
            if (ParseNumber(s.get(k + "since")).value_or(0))
                l.upSince = ago(s, k + "since");
            if (!l.up && ParseNumber(s.get(k + "until")).value_or(0))
                l.upUntil = ago(s, k + "until");
            l.dropAt = due(s, k + "drop");
            l.dropError = ParseNumber(s.get(k + "droperror")).value_or(ERROR_DISCONNECTION);
            valid = l.handle != 0 && !m_linkHandles.count(l.handle);
            c->links.push_back(l);
        }
        if (!valid)
            continue;
        for (size_t i = 0; i < c->links.size(); ++i)
            m_linkHandles[c->links[i].handle] = {handle, i};
        m_connections[handle] = c;
        m_restored.push_back(c);
        m_nextHandle = std::max(m_nextHandle, handle + 0x10);
    }
}

}  // namespace rasapi
