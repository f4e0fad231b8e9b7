#include "rasapi/ManagerClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "rasapi/Machine.h"

extern char** environ;

namespace rasapi {
namespace {

using namespace std::chrono;

// Fields of a connection in the answer to list, and of a status in a watch
// (its handle, then what status answers after "ok").
constexpr size_t kListedFields = 9;
constexpr size_t kStatusFields = 6;

// How long a caller waits for the manager's answer: every request is
// answered in moments, so a manager that says nothing for this long is stuck,
// and its callers (the dialer's window among them) must not be stuck with it.
// Program time, but never less than the floor: a busy machine is slow in real
// time. A manager on a machine loaded several times over (and built with
// checks that slow it) takes more than half a second now and then to
// start the thread of a request and answer it.
constexpr uint32_t kAnswerMs = 5000;
constexpr auto kAnswerFloor = seconds(2);

steady_clock::duration AnswerLimit()
{
    return std::max<steady_clock::duration>(platform::clock::ToRealMs(kAnswerMs), kAnswerFloor);
}

// Whether a read given up by this deadline was given up for time (the read
// gives up within the last millisecond).
bool TimedOut(steady_clock::time_point deadline) { return steady_clock::now() + milliseconds(1) >= deadline; }

// Why the calling thread's last request went unanswered.
thread_local DWORD t_unanswered = ERROR_RASMAN_CANNOT_INITIALIZE;

// The answer to a request written to fd; nullopt when it did not come whole,
// with the reason noted.
std::optional<wire::Frame> ReadAnswer(int fd)
{
    // One limit for the wait and the answer: a manager that begins an answer
    // and stalls holds its caller no longer than one that says nothing.
    const auto deadline = steady_clock::now() + AnswerLimit();
    pollfd p{fd, POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, static_cast<int>(ceil<milliseconds>(deadline - steady_clock::now()).count()));
    } while (r < 0 && errno == EINTR);
    if (r == 0) {
        t_unanswered = ERROR_REQUEST_TIMEOUT;
        return std::nullopt;
    }
    // Once it has begun, the answer comes whole at once.
    auto answer = wire::ReadFrame(fd, deadline - steady_clock::now());
    if (!answer && TimedOut(deadline))
        t_unanswered = ERROR_REQUEST_TIMEOUT;
    return answer;
}

bool StartManager()
{
    const std::filesystem::path program = LibraryFolder() / "rasmand";
    const std::string log = (RasFolder() / "rasmand.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing of the caller's: a test runner waits for its pipes to close,
    // and so does a library that another thread of the caller has reading
    // from a helper of its own (libdbus's bus autolaunch makes its pipe
    // without close-on-exec), for as long as the manager runs.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {const_cast<char*>("rasmand"), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // rasmand forks and its first process ends at once.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

int ConnectOrStart()
{
    const std::filesystem::path socket = wire::SocketPath();
    if (int fd = wire::Connect(socket); fd >= 0)
        return fd;
    static std::mutex* startLock = new std::mutex;
    std::lock_guard lock(*startLock);
    if (int fd = wire::Connect(socket); fd >= 0)
        return fd;
    if (!StartManager())
        return -1;
    // Real time: a manager just started takes what the machine gives it to
    // come up, however fast program time runs.
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
        if (int fd = wire::Connect(socket); fd >= 0)
            return fd;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return -1;
}

struct Session {
    int fd = -1;
    HRASCONN handle = 0;
    DWORD type = 0;
    void* notifier = nullptr;
    uintptr_t callbackId = 0;
    std::atomic<bool> silenced{false};
};

struct Sessions {
    std::mutex lock;
    std::multimap<HRASCONN, std::shared_ptr<Session>> live;
};

Sessions& TheSessions()
{
    static Sessions* s = new Sessions;  // reader threads may outlive static destruction
    return *s;
}

// Reader threads run our code: the library must stay loaded even when the
// caller frees its last handle of it.
void PinLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&PinLibrary), &info) && info.dli_fname)
            ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

void Deliver(Session& s, DWORD sub, DWORD state, DWORD error)
{
    const auto st = static_cast<RASCONNSTATE>(state);
    switch (s.type) {
    case 0:
    case 1:
        // These notifiers know nothing of sub-entries: the first link and the whole connection.
        if (sub > 1 || state == RASCS_SubEntryConnected)
            return;
        if (s.type == 0)
            reinterpret_cast<RASDIALFUNC>(s.notifier)(WM_RASDIALEVENT, st, error);
        else
            reinterpret_cast<RASDIALFUNC1>(s.notifier)(s.handle, WM_RASDIALEVENT, st, error, 0);
        return;
    case 2:
        if (reinterpret_cast<RASDIALFUNC2>(s.notifier)(s.callbackId, sub, s.handle, WM_RASDIALEVENT, st, error, 0) ==
            0)
            s.silenced = true;
        return;
    }
}

void ReadNotices(std::shared_ptr<Session> s)
{
    while (auto frame = wire::ReadFrame(s->fd)) {
        if ((*frame)[0] == "end")
            break;
        if ((*frame)[0] != "ev" || frame->size() < 4 || s->silenced)
            continue;
        Deliver(*s, wire::ToNum((*frame)[1]), wire::ToNum((*frame)[2]), wire::ToNum((*frame)[3]));
    }
    ::close(s->fd);
    Sessions& all = TheSessions();
    std::lock_guard lock(all.lock);
    auto range = all.live.equal_range(s->handle);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == s) {
            all.live.erase(it);
            break;
        }
    }
}

// What the manager has told this process of the connections, kept current by
// the manager itself (its watch): the program's connection watch asks several
// times a second, and every question of its own would wait for the manager's
// thread to be scheduled. The manager sends each change before anyone can see
// it otherwise, so what has come on the socket when a question is asked is
// the answer the manager would give.
struct Watch {
    std::mutex lock;
    int fd = -1;
    pid_t pid = 0;          // a child after fork() reads nothing of its parent's socket
    std::string socket;     // the machine the watch is of
    // A manager that keeps no watch is asked question by question: one of
    // another build for good, one with every watch taken for a while (till
    // a moment of program time).
    std::string refusedBy;
    int64_t refusedUntil = 0;
    wire::Frame snapshot;
};

Watch& TheWatch()
{
    static Watch* w = new Watch;  // asked from threads that may outlive static destruction
    return *w;
}

// Where a watch's statuses begin: after "ok", the count and the listed
// connections (as list answers), at the count of statuses.
size_t StatusesAt(const wire::Frame& frame) { return 2 + kListedFields * size_t{wire::ToNum(frame[1])}; }

bool IsSnapshot(const wire::Frame& frame)
{
    if (frame.size() < 3 || frame[0] != "ok")
        return false;
    const size_t statusAt = StatusesAt(frame);
    return statusAt < frame.size() &&
           frame.size() == statusAt + 1 + kStatusFields * size_t{wire::ToNum(frame[statusAt])};
}

// The bytes a frame took on the socket.
size_t SentSize(const wire::Frame& frame)
{
    size_t size = 8;
    for (const std::string& s : frame)
        size += 4 + s.size();
    return size;
}

// The bytes that have come and wait to be read; -1 when the manager has gone
// and everything it sent has been read.
int Waiting(int fd)
{
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0)
        return -1;
    if (waiting > 0)
        return waiting;
    pollfd p{fd, POLLIN, 0};
    int r = 0;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return 0;
    // Readable: a snapshot that came since the first look, or, with still
    // nothing to read, the manager's end.
    if (r < 0 || ::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0)
        return -1;
    return waiting;
}

// Takes in what the manager had sent when the question came; false when the
// watch has ended (the manager went, sent something that is no snapshot, or
// stalled in the middle of one: then with the time-out noted).
bool TakeSent(Watch& w)
{
    const int waiting = Waiting(w.fd);
    if (waiting <= 0)
        return waiting == 0;
    // The manager writes each snapshot in one go: the rest of one it is
    // writing comes at once. What it sends after the question waits for the
    // next one: a manager that never stopped sending would otherwise never
    // let this one be answered.
    const auto deadline = steady_clock::now() + AnswerLimit();
    for (size_t left = static_cast<size_t>(waiting); left > 0;) {
        auto frame = wire::ReadFrame(w.fd, deadline - steady_clock::now());
        if (!frame && TimedOut(deadline))
            t_unanswered = ERROR_REQUEST_TIMEOUT;
        if (!frame || !IsSnapshot(*frame))
            return false;
        left -= std::min(left, SentSize(*frame));
        w.snapshot = std::move(*frame);
    }
    // A manager that went after its last word is asked afresh.
    return Waiting(w.fd) >= 0;
}

void EndWatch(Watch& w)
{
    if (w.fd >= 0 && w.pid == ::getpid())
        ::close(w.fd);
    w.fd = -1;
}

enum class Watched { Yes, NotKept, Unanswered };

// Under w.lock: the watch brought up to date, or begun.
Watched Current(Watch& w)
{
    const std::string socket = wire::SocketPath().string();
    t_unanswered = ERROR_RASMAN_CANNOT_INITIALIZE;
    if (w.fd >= 0 && (w.pid != ::getpid() || w.socket != socket || !TakeSent(w)))
        EndWatch(w);
    if (w.fd >= 0)
        return Watched::Yes;
    // A manager that stalled in the middle of a snapshot has had this question's time.
    if (t_unanswered == ERROR_REQUEST_TIMEOUT)
        return Watched::Unanswered;
    if (w.refusedBy == socket && platform::clock::MonotonicMs() < w.refusedUntil)
        return Watched::NotKept;
    // As for any request: a manager that ends for idleness just as we ask gets a second try.
    for (int attempt = 0; attempt < 2 && t_unanswered != ERROR_REQUEST_TIMEOUT; ++attempt) {
        const int fd = ConnectOrStart();
        if (fd < 0)
            return Watched::Unanswered;
        auto reply = wire::WriteFrame(fd, {"watch"}) ? ReadAnswer(fd) : std::nullopt;
        if (reply && IsSnapshot(*reply)) {
            w.fd = fd;
            w.pid = ::getpid();
            w.socket = socket;
            w.snapshot = std::move(*reply);
            return Watched::Yes;
        }
        ::close(fd);
        if (reply && !reply->empty()) {
            w.refusedBy = socket;
            w.refusedUntil = ReplyCode(*reply) == ERROR_INVALID_PARAMETER ? INT64_MAX
                                                                          : platform::clock::MonotonicMs() + 1000;
            return Watched::NotKept;
        }
    }
    return Watched::Unanswered;
}

// The answer to list or to status HANDLE (as Num writes it) from the watch; nullopt when there
// is none to be had (then the manager is asked, or cannot be reached).
std::optional<wire::Frame> FromWatch(const wire::Frame& question, bool& unanswered)
{
    Watch& w = TheWatch();
    std::lock_guard lock(w.lock);
    const Watched watched = Current(w);
    unanswered = watched == Watched::Unanswered;
    if (watched != Watched::Yes)
        return std::nullopt;
    const wire::Frame& s = w.snapshot;
    const size_t statusAt = StatusesAt(s);
    if (question[0] == "list")
        return wire::Frame(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(statusAt));
    const size_t count = wire::ToNum(s[statusAt]);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = statusAt + 1 + kStatusFields * i;
        if (s[at] == question[1]) {
            wire::Frame reply{"ok"};
            reply.insert(reply.end(), s.begin() + static_cast<std::ptrdiff_t>(at + 1),
                         s.begin() + static_cast<std::ptrdiff_t>(at + kStatusFields));
            return reply;
        }
    }
    return wire::Frame{"err", wire::Num(ERROR_INVALID_HANDLE)};
}

}  // namespace

std::filesystem::path LibraryFolder()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) && info.dli_fname)
        return std::filesystem::path(info.dli_fname).parent_path();
    return {};
}

std::optional<wire::Frame> AskManager(const wire::Frame& request)
{
    t_unanswered = ERROR_RASMAN_CANNOT_INITIALIZE;
    // A manager that ends for idleness just as we ask gets a second try; one
    // that stalls does not: the caller has waited long enough.
    for (int attempt = 0; attempt < 2 && t_unanswered != ERROR_REQUEST_TIMEOUT; ++attempt) {
        int fd = ConnectOrStart();
        if (fd < 0)
            return std::nullopt;
        bool sent = wire::WriteFrame(fd, request);
        auto reply = sent ? ReadAnswer(fd) : std::nullopt;
        ::close(fd);
        if (reply && !reply->empty())
            return reply;
    }
    return std::nullopt;
}

int OpenDialSession(const wire::Frame& request, wire::Frame& reply)
{
    t_unanswered = ERROR_RASMAN_CANNOT_INITIALIZE;
    for (int attempt = 0; attempt < 2 && t_unanswered != ERROR_REQUEST_TIMEOUT; ++attempt) {
        int fd = ConnectOrStart();
        if (fd < 0)
            return -1;
        if (wire::WriteFrame(fd, request)) {
            if (auto r = ReadAnswer(fd); r && !r->empty()) {
                reply = *r;
                return fd;
            }
        }
        ::close(fd);
    }
    return -1;
}

DWORD UnansweredCode() { return t_unanswered; }

std::optional<wire::Frame> AskWatched(const wire::Frame& question)
{
    const bool list = question.size() == 1 && question[0] == "list";
    const bool status = question.size() == 2 && question[0] == "status";
    if (list || status) {
        bool unanswered = false;
        if (auto reply = FromWatch(question, unanswered))
            return reply;
        if (unanswered)
            return std::nullopt;
    }
    return AskManager(question);
}

DWORD ReplyCode(const wire::Frame& reply)
{
    if (!reply.empty() && reply[0] == "ok")
        return 0;
    if (reply.size() > 1 && reply[0] == "err")
        return wire::ToNum(reply[1]);
    return ERROR_INVALID_PARAMETER;
}

std::optional<std::vector<ListedConnection>> ListConnections()
{
    auto reply = AskWatched({"list"});
    if (!reply || ReplyCode(*reply) != 0 || reply->size() < 2)
        return std::nullopt;
    const uint32_t count = wire::ToNum((*reply)[1]);
    if (reply->size() < 2 + kListedFields * size_t{count})
        return std::nullopt;
    std::vector<ListedConnection> list;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string* f = &(*reply)[2 + kListedFields * i];
        list.push_back({wire::ToNum(f[0]), f[1], f[2], f[3], f[6], f[7], wire::ToNum(f[4]), wire::ToNum(f[5]),
                        wire::ToNum(f[8])});
    }
    return list;
}

void StartNotices(int fd, HRASCONN handle, DWORD notifierType, void* notifier, uintptr_t callbackId)
{
    PinLibrary();
    auto s = std::make_shared<Session>();
    s->fd = fd;
    s->handle = handle;
    s->type = notifierType;
    s->notifier = notifier;
    s->callbackId = callbackId;
    {
        Sessions& all = TheSessions();
        std::lock_guard lock(all.lock);
        all.live.emplace(handle, s);
    }
    std::thread(ReadNotices, s).detach();
}

void SilenceNotices(HRASCONN handle)
{
    Sessions& all = TheSessions();
    std::lock_guard lock(all.lock);
    auto range = all.live.equal_range(handle);
    for (auto it = range.first; it != range.second; ++it)
        it->second->silenced = true;
}

}  // namespace rasapi
