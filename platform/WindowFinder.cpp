/*
 * Lets the processes of one user list each other's windows and post, send or show to them over
 * Unix sockets, one per process and named after its pid. PublishProcessWindows binds the socket
 * and starts a detached thread in ServeLoop, which gathers requests of fixed size and passes them
 * to Serve. The asking side opens a Connection, sends one Request and reads the reply, so a
 * connection carries a single question. ListProcess turns each window of a peer into a local proxy
 * record, and the Remote functions use the pid and remote id of such a record to reach the window
 * again.
 */
#include "platform/WindowFinder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Env.h"
#include "platform/ForeignMessages.h"
#include "platform/LastError.h"
#include "platform/LocalSocket.h"
#include "platform/MessageTarget.h"
#include "platform/RemoteWindows.h"

namespace platform {
namespace {

using namespace std::chrono;

constexpr uint32_t kMagic = 0x564D5731;  // "VMW1"
// These numbers travel between processes, so renumbering them breaks the exchange with a program
// built before the change.
enum Op : uint32_t { OpList = 1, OpPost = 2, OpSend = 3, OpShow = 4 };

// Sent as raw bytes, so both ends must agree on the layout. The four 32-bit fields fill 16 bytes,
// which puts the 64-bit ones on their natural boundary without padding, 32 bytes in all.
struct Request {
    uint32_t magic = kMagic;
    uint32_t op = 0;
    uint32_t window = 0;
    uint32_t msg = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// Serve stores the outcome of a call straight into the status, which works because false is
// NoSuchWindow and true is Done.
enum AnswerStatus : uint32_t { NoSuchWindow = 0, Done = 1, Refused = 2 };

// pad fills the gap before the 64-bit result, so the 16 bytes sent hold no undefined ones.
struct Answer {
    uint32_t status = NoSuchWindow;
    uint32_t pad = 0;
    int64_t result = 0;
};

// How long a peer may take to answer a question that needs no handler: real
// time, as it depends on the machine's load and not on the program's clock.
constexpr auto kPeerAnswer = seconds(2);
// How long an accepted client may take to deliver its whole request, in real time.
constexpr auto kRequestArrival = seconds(2);
// Clients that have connected but not yet asked; beyond them the oldest is
// let go, so a flood of silent connections cannot take the process's
// descriptors.
constexpr size_t kMaxPendingClients = 64;
// What a window list can hold: far beyond a program's real windows, and
// small enough that a peer that claims more cannot make the asker take
// hundreds of megabytes for it. The server keeps its answer within them.
constexpr uint32_t kMaxListedWindows = 256;
// Both ends depend on these two limits: Serve cuts its texts to them and ListProcess rejects a
// list that exceeds them.
constexpr uint32_t kMaxTitleBytes = 4096;
constexpr uint32_t kMaxClassBytes = 256;

// The user id in the name keeps the sockets of different users in separate folders.
std::filesystem::path SocketFolder() { return XdgRuntimeDir() / ("vw-" + std::to_string(::getuid())); }

// PeerProcesses reads the pid back out of this name, so the two must change together.
std::filesystem::path SocketOf(int pid) { return SocketFolder() / (std::to_string(pid) + ".sock"); }

// The folder must be ours alone, or a stranger could plant a window.
bool PrivateFolderReady()
{
    auto dir = SocketFolder();
    MakePrivateFolder(dir, 0700);
    // lstat does not follow a symbolic link, so a link planted under this name fails the directory
    // test. Any permission for group or others refuses the folder too: mode 0750 leaves 050 under
    // the mask.
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
        DebugOutput("window folder " + dir.string() + " is not private; windows stay unpublished");
        return false;
    }
    return true;
}

bool FillAddress(const std::filesystem::path& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    // The path needs room for its closing zero byte, so one that fills the field exactly is
    // refused as well.
    if (s.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

// Asks the kernel who is at the other end instead of believing what the peer says. The serving
// side also accepts root; a Connection does not, since it expects its own user's programs. pid is
// written even when the answer is false, but not when the query fails.
bool PeerAllowed(int fd, bool acceptRoot, pid_t* pid = nullptr)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    if (pid)
        *pid = cred.pid;
    return cred.uid == ::getuid() || (acceptRoot && cred.uid == 0);
}

bool SendAll(int fd, const void* data, size_t size)
{
    auto p = static_cast<const char*>(data);
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and could
        // end the whole process. A send may take just part of the data, hence the loop.
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes before the deadline. 1 read, 0 end of file, -1 time-out or error.
int ReadAll(int fd, void* data, size_t size, steady_clock::time_point deadline)
{
    auto p = static_cast<char*>(data);
    while (size > 0) {
        // Worked out anew on each pass, so a peer that trickles single bytes cannot stretch the
        // wait.
        auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return -1;
        pollfd pfd{fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 60000)));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return -1;
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Kept apart from the error result because RemoteSend reads an ended connection
        // differently from a time-out.
        if (n == 0)
            return 0;
        if (n < 0)
            return -1;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return 1;
}

// Turns a period of program time into a deadline on the real clock, which is what ReadAll compares
// with.
steady_clock::time_point After(uint32_t programMs)
{
    return steady_clock::now() + duration_cast<steady_clock::duration>(clock::ToRealMs(programMs));
}

// ---- serving this process's windows ----

struct PendingClient {
    // Open for as long as the client is in the list of ServeLoop, which closes it or lets Serve
    // hand it on.
    int fd = -1;
    pid_t pid = 0;
    steady_clock::time_point deadline;
    // The part of the request that has arrived so far; it may come in pieces.
    std::string buffer;
};

// Finds a window other processes may address: local, top-level and with a title. Leaving out
// remote records keeps a request from being passed on through a proxy to a third process. Null
// stands for everything else.
std::shared_ptr<detail::WindowRecord> PublishedRecord(uint32_t id)
{
    auto rec = detail::FindWindowRecord(static_cast<HWND>(id));
    return rec && !rec->remote && rec->topLevel && !rec->title.empty() ? rec : nullptr;
}

// In the byte order of the machine, which is enough as both ends run on the same one.
void AppendU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

// At most limit bytes, not ending inside a UTF-8 character.
std::string CutText(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte cut off. While it continues a character, the cut moves back to
    // that character's first byte: "abc€" cut at 4 looks at the second byte of the euro sign,
    // steps back to 3 and gives "abc".
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Answers one request. False when the connection has been handed to a handler.
bool Serve(int fd, pid_t peer, const Request& req)
{
    // A request that does not start with the magic number gets no answer; the caller just closes
    // the connection.
    if (req.magic != kMagic)
        return true;
    Answer answer;
    switch (req.op) {
    case OpList: {
        auto windows = detail::PublishedWindows();
        // ListProcess rejects a list above this count as a whole, so a shortened list is better
        // than a full one.
        if (windows.size() > kMaxListedWindows)
            windows.resize(kMaxListedWindows);
        // The count comes first, then for each window its id, the two text lengths, the title and
        // the class name. ListProcess reads them in exactly this order.
        std::string out;
        AppendU32(out, static_cast<uint32_t>(windows.size()));
        for (const auto& w : windows) {
            const std::string title = CutText(w.title, kMaxTitleBytes);
            const std::string className = CutText(w.className, kMaxClassBytes);
            AppendU32(out, w.hwnd);
            AppendU32(out, static_cast<uint32_t>(title.size()));
            AppendU32(out, static_cast<uint32_t>(className.size()));
            out += title;
            out += className;
        }
        SendAll(fd, out.data(), out.size());
        return true;
    }
    case OpPost:
        if (!PublishedRecord(req.window))
            break;
        // A message from another process has to be admitted before it reaches the window, here and
        // for OpSend below. The peer's pid comes from the kernel and not from the request.
        if (!AdmitForeignMessage(req.msg, static_cast<WPARAM>(req.wParam), static_cast<LPARAM>(req.lParam), peer)) {
            answer.status = Refused;
            break;
        }
        answer.status = PostMessage(static_cast<HWND>(req.window), req.msg, static_cast<WPARAM>(req.wParam),
                                    static_cast<LPARAM>(req.lParam));
        break;
    case OpShow: {
        int cmd = static_cast<int>(req.wParam);
        // An unpublished window ends the expression early, so its owner is not asked to run
        // anything.
        answer.status = PublishedRecord(req.window) &&
                        detail::RunOnOwner(static_cast<HWND>(req.window), [cmd](MessageTarget& t) { t.OnShowRequest(cmd); });
        break;
    }
    case OpSend:
        if (!PublishedRecord(req.window))
            break;
        if (!AdmitForeignMessage(req.msg, static_cast<WPARAM>(req.wParam), static_cast<LPARAM>(req.lParam), peer)) {
            answer.status = Refused;
            break;
        }
        // The answer is written by the owner thread once its handler returns.
        detail::SendAsync(static_cast<HWND>(req.window), req.msg, static_cast<WPARAM>(req.wParam),
                          static_cast<LPARAM>(req.lParam), [fd](bool handled, LRESULT result) {
                              Answer a;
                              a.status = handled;
                              a.result = result;
                              SendAll(fd, &a, sizeof a);
                              ::close(fd);
                          });
        // From here the descriptor belongs to the callback, which closes it. If the caller closed
        // it too, the answer could be lost or go to a newer connection that was given the same
        // number.
        return false;
    default:
        break;
    }
    SendAll(fd, &answer, sizeof answer);
    return true;
}

// One thread serves all clients, so it gathers their requests piece by piece with poll and does
// not wait for any single one. Each round reads from the known clients first, drops the finished
// and the late, and then accepts at most one new client.
void ServeLoop(int listenFd)
{
    std::vector<PendingClient> clients;
    for (;;) {
        // Entry 0 is the listening socket and entry i + 1 belongs to clients[i]. The client list
        // must therefore stay unchanged until the loop below has used the results.
        std::vector<pollfd> fds{{listenFd, POLLIN, 0}};
        for (const auto& c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        // The half second limits the sleep, so clients past their deadline are dropped even when
        // no socket has anything to report.
        if (::poll(fds.data(), fds.size(), 500) < 0 && errno != EINTR)
            continue;
        auto now = steady_clock::now();
        std::vector<PendingClient> still;
        for (size_t i = 0; i < clients.size(); ++i) {
            PendingClient c = std::move(clients[i]);
            bool closeIt = false;
            if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[sizeof(Request)];
                // Asks for no more than the request still lacks. That is at least one byte,
                // because a client with a full buffer leaves the list at once, so a result of 0
                // means the peer has closed.
                ssize_t n = ::recv(c.fd, buf, sizeof(Request) - c.buffer.size(), 0);
                if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) {
                    closeIt = true;
                } else if (n > 0) {
                    c.buffer.append(buf, static_cast<size_t>(n));
                    if (c.buffer.size() == sizeof(Request)) {
                        Request req;
                        std::memcpy(&req, c.buffer.data(), sizeof req);
                        if (Serve(c.fd, c.pid, req))
                            ::close(c.fd);
                        // The client leaves the list whether its descriptor was closed here or
                        // passed on to a handler.
                        continue;
                    }
                }
            }
            // The deadline is fixed when the client is accepted, so sending a few bytes now and
            // then does not extend it.
            if (closeIt || now > c.deadline) {
                ::close(c.fd);
                continue;
            }
            still.push_back(std::move(c));
        }
        clients.swap(still);
        if (fds[0].revents & POLLIN) {
            // Non-blocking, so a client that stops reading or writing cannot hold up this thread.
            // More waiting connections stay in the backlog until the next round.
            int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            pid_t pid = 0;
            if (fd >= 0 && PeerAllowed(fd, true, &pid)) {
                // Full: the one that has waited longest without asking goes.
                // Our programs ask as they connect, so turning the newcomer
                // away instead would let a client that stalls again and
                // again keep every window of this process hidden.
                if (clients.size() >= kMaxPendingClients) {
                    ::close(clients.front().fd);
                    // New clients are added at the back, so the front one is the oldest.
                    clients.erase(clients.begin());
                }
                clients.push_back({fd, pid, steady_clock::now() + kRequestArrival, {}});
            } else if (fd >= 0)
                ::close(fd);
            else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(milliseconds(50));  // out of descriptors: let the others time out
        }
    }
}

// Sockets this process serves, removed at exit. Normally one; a test that
// moves the runtime folder gets one more there.
struct Served {
    // Guards paths, which PublishProcessWindows fills and the exit handler reads.
    std::mutex lock;
    std::set<std::string> paths;
};

Served& S()
{
    // Allocated and not deleted, so the exit handler still finds it whatever has been torn down
    // before.
    static Served* s = new Served;
    return *s;
}

void RemoveSocketsAtExit()
{
    std::lock_guard lock(S().lock);
    for (const auto& p : S().paths)
        ::unlink(p.c_str());
}

// ---- talking to other processes ----

class Connection {
public:
    // Failure is not thrown: m_fd stays or becomes -1, Ok() turns false and Ask refuses. Callers
    // can therefore go straight to Ask and test just its result.
    explicit Connection(int pid)
    {
        sockaddr_un addr{};
        auto path = SocketOf(pid);
        if (!FillAddress(path, addr))
            return;
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            return;
        if (ConnectSocket(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            // Kept before Close, which may overwrite errno, as may the kill below.
            int err = errno;
            Close();
            // Left by a process that is gone (not one that is just starting up).
            if ((err == ECONNREFUSED || err == ENOENT) && ::kill(pid, 0) != 0 && errno == ESRCH)
                ::unlink(path.c_str());
            return;
        }
        // Connecting proves only that someone listens under this name; the listener must also run
        // as the same user.
        if (!PeerAllowed(m_fd, false))
            Close();
    }
    ~Connection() { Close(); }
    // The object owns its descriptor, and a copy would close it a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Ok() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Use it once per connection, as the serving side closes or hands on the descriptor after the
    // first request.
    bool Ask(Op op, uint32_t window, UINT msg = 0, WPARAM w = 0, LPARAM l = 0)
    {
        Request req;
        req.op = op;
        req.window = window;
        req.msg = msg;
        req.wParam = w;
        req.lParam = l;
        return Ok() && SendAll(m_fd, &req, sizeof req);
    }

private:
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
};

// Fetches the windows of one process. A failure at any point gives an empty list, not the part
// read so far, so callers cannot tell a broken peer from one without windows.
std::vector<WindowInfo> ListProcess(int pid)
{
    std::vector<WindowInfo> out;
    Connection c(pid);
    if (!c.Ask(OpList, 0))
        return out;
    // One deadline for the entire list, so the number of windows does not multiply the wait.
    auto deadline = steady_clock::now() + kPeerAnswer;
    const auto refuse = [pid](const std::string& why) {
        DebugOutput("window list of process " + std::to_string(pid) + " refused: " + why);
        return std::vector<WindowInfo>{};
    };
    uint32_t count = 0;
    if (ReadAll(c.Fd(), &count, sizeof count, deadline) != 1)
        return out;
    if (count > kMaxListedWindows)
        return refuse(std::to_string(count) + " windows, at most " + std::to_string(kMaxListedWindows));
    for (uint32_t i = 0; i < count; ++i) {
        // Window id, title length and class length, as Serve writes them.
        uint32_t head[3];
        if (ReadAll(c.Fd(), head, sizeof head, deadline) != 1)
            return {};
        // Tested before the strings are made, because the lengths come from the peer and decide
        // how much memory is taken.
        if (head[1] > kMaxTitleBytes || head[2] > kMaxClassBytes)
            return refuse("a title of " + std::to_string(head[1]) + " or a class of " + std::to_string(head[2]) +
                          " bytes, at most " + std::to_string(kMaxTitleBytes) + " and " +
                          std::to_string(kMaxClassBytes));
        std::string title(head[1], '\0'), cls(head[2], '\0');
        if ((head[1] && ReadAll(c.Fd(), title.data(), head[1], deadline) != 1) ||
            (head[2] && ReadAll(c.Fd(), cls.data(), head[2], deadline) != 1))
            return {};
        // The peer's id has a meaning in its own process alone, so the caller gets the handle of a
        // local proxy record instead.
        out.push_back({detail::ProxyFor(pid, head[0], title, cls), static_cast<DWORD>(pid), title, cls});
    }
    return out;
}

std::vector<int> PeerProcesses()
{
    std::vector<int> pids;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty range instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(SocketFolder(), ec)) {
        const std::string name = entry.path().filename().string();
        // The shortest usable name is one digit and ".sock", six characters.
        if (name.size() < 6 || name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        char* end = nullptr;
        long pid = std::strtol(name.c_str(), &end, 10);
        // The number must reach right up to the suffix, so 12.sock counts and 12x.sock does not.
        // Our own pid is left out because EnumWindows takes the local windows directly and would
        // list them twice.
        if (pid > 0 && end && std::string(end) == ".sock" && pid != ::getpid())
            pids.push_back(static_cast<int>(pid));
    }
    // Directory order is arbitrary; sorting lets FindWindow pick among equal windows in a steady
    // order.
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool SameText(const std::string& a, const char* b)
{
    // A null or empty pattern matches everything, which is how FindWindow searches by title or
    // class alone.
    if (!b || !*b)
        return true;
    return ::strcasecmp(a.c_str(), b) == 0;
}

}  // namespace

namespace detail {

// Opens this process to the others. Later calls for the same path do nothing, and a failure just
// leaves the windows unpublished. The socket must be listening before the thread starts, as
// ServeLoop polls it from its first round.
void PublishProcessWindows()
{
    if (!PrivateFolderReady())
        return;
    auto path = SocketOf(::getpid());
    // Held through the whole setup, so two threads publishing at once cannot both bind and remove
    // each other's socket.
    std::lock_guard lock(S().lock);
    if (S().paths.count(path.string()))
        return;
    sockaddr_un addr{};
    if (!FillAddress(path, addr)) {
        DebugOutput("window socket path too long: " + path.string());
        return;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::unlink(path.c_str());  // left by an earlier process that had our pid
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        DebugOutput("cannot publish windows at " + path.string() + ": " + std::strerror(errno));
        ::close(fd);
        return;
    }
    ::chmod(path.c_str(), 0600);
    // Registers the exit handler with the first path; it removes all paths, so later ones need no
    // handler of their own.
    if (S().paths.empty())
        std::atexit(RemoveSocketsAtExit);
    S().paths.insert(path.string());
    // Serves for the life of the process, so that a window is reachable even
    // while its thread is busy; sends wait for the owner's handler without
    // holding this thread.
    std::thread(ServeLoop, fd).detach();
}

// Returns once the peer has answered whether it took the message, not when the message was
// handled. The last error is set here for a refusal alone; other failures give a plain false.
bool RemotePost(const WindowRecord& window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Connection c(window.pid);
    if (!c.Ask(OpPost, window.remoteId, msg, wParam, lParam))
        return false;
    Answer a;
    if (ReadAll(c.Fd(), &a, sizeof a, steady_clock::now() + kPeerAnswer) != 1)
        return false;
    if (a.status == Refused)
        SetLastError(ERROR_ACCESS_DENIED);
    return a.status == Done;
}

RemoteOutcome RemoteSend(const WindowRecord& window, UINT msg, WPARAM wParam, LPARAM lParam, uint32_t timeoutMs,
                         LRESULT* result)
{
    *result = 0;
    Connection c(window.pid);
    if (!c.Ask(OpSend, window.remoteId, msg, wParam, lParam))
        return RemoteOutcome::NoWindow;
    Answer a;
    // The answer comes after the handler has returned, so the caller's timeout applies here and
    // not the short limit for peers. A failed read counts as a time-out too.
    switch (ReadAll(c.Fd(), &a, sizeof a, After(timeoutMs))) {
    case 1:
        if (a.status == Refused)
            return RemoteOutcome::Refused;
        if (a.status != Done)
            return RemoteOutcome::NoWindow;
        *result = static_cast<LRESULT>(a.result);
        return RemoteOutcome::Handled;
    case 0:
        // The peer ended inside its handler: the message did its work.
        return RemoteOutcome::Handled;
    default:
        return RemoteOutcome::TimedOut;
    }
}

bool RemoteShow(const WindowRecord& window, int showCommand)
{
    Connection c(window.pid);
    if (!c.Ask(OpShow, window.remoteId, 0, static_cast<WPARAM>(showCommand)))
        return false;
    Answer a;
    return ReadAll(c.Fd(), &a, sizeof a, steady_clock::now() + kPeerAnswer) == 1 && a.status == 1;
}

// Asks the peer for a fresh list and compares handles, so it relies on ProxyFor giving the same
// handle for a window it has seen before. A peer that does not answer counts as gone.
bool RemoteAlive(const WindowRecord& window)
{
    for (const auto& w : ListProcess(window.pid))
        if (w.hwnd == window.hwnd)
            return true;
    return false;
}

}  // namespace detail

std::vector<WindowInfo> EnumWindows()
{
    std::vector<WindowInfo> out;
    // Local windows come first, so FindWindow prefers them to equal ones of other processes.
    for (const auto& w : detail::PublishedWindows())
        out.push_back({w.hwnd, static_cast<DWORD>(::getpid()), w.title, w.className});
    for (int pid : PeerProcesses())
        for (auto& w : ListProcess(pid))
            out.push_back(std::move(w));
    return out;
}

// Takes the first match after the full list is built, so an unresponsive peer delays the call even
// if a local window fits.
HWND FindWindow(const char* className, const char* title)
{
    for (const auto& w : EnumWindows())
        if (SameText(w.className, className) && SameText(w.title, title))
            return w.hwnd;
    return HWND{};
}

// Reads the title from the local record, also for a proxy, without asking the other process. An
// unknown handle gives an empty text.
std::string GetWindowText(HWND hwnd)
{
    auto rec = detail::FindWindowRecord(hwnd);
    return rec ? rec->title : std::string();
}

HWND GetLastActivePopup(HWND hwnd) { return hwnd; }

bool ShowWindow(HWND hwnd, int showCommand)
{
    auto rec = detail::FindWindowRecord(hwnd);
    if (!rec)
        return false;
    // A proxy has no owner thread here, so the request goes to its process, where OpShow makes the
    // same RunOnOwner call as below.
    if (rec->remote)
        return detail::RemoteShow(*rec, showCommand);
    return detail::RunOnOwner(hwnd, [showCommand](MessageTarget& t) { t.OnShowRequest(showCommand); });
}

// Treated as one more show command, so it reaches windows of other processes the same way.
bool SetForegroundWindow(HWND hwnd) { return ShowWindow(hwnd, SW_FOREGROUND); }

}  // namespace platform
