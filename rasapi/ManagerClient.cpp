#include "rasapi/ManagerClient.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "rasapi/Machine.h"

extern char** environ;

namespace rasapi {
namespace {

using namespace std::chrono;

bool StartManager()
{
    const std::filesystem::path program = LibraryFolder() / "rasmand";
    const std::string log = (RasFolder() / "rasmand.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Nothing of the caller's: a test runner waits for its pipes to close.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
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
    // A manager that ends for idleness just as we ask gets a second try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ConnectOrStart();
        if (fd < 0)
            return std::nullopt;
        bool sent = wire::WriteFrame(fd, request);
        auto reply = sent ? wire::ReadFrame(fd) : std::nullopt;
        ::close(fd);
        if (reply && !reply->empty())
            return reply;
    }
    return std::nullopt;
}

int OpenDialSession(const wire::Frame& request, wire::Frame& reply)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ConnectOrStart();
        if (fd < 0)
            return -1;
        if (wire::WriteFrame(fd, request)) {
            if (auto r = wire::ReadFrame(fd); r && !r->empty()) {
                reply = *r;
                return fd;
            }
        }
        ::close(fd);
    }
    return -1;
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
    auto reply = AskManager({"list"});
    if (!reply || ReplyCode(*reply) != 0 || reply->size() < 2)
        return std::nullopt;
    const uint32_t count = wire::ToNum((*reply)[1]);
    if (reply->size() < 2 + 9 * static_cast<size_t>(count))
        return std::nullopt;
    std::vector<ListedConnection> list;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string* f = &(*reply)[2 + 9 * i];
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
