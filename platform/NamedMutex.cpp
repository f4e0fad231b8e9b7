#include "platform/NamedMutex.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Env.h"
#include "platform/KernelObject.h"
#include "platform/LastError.h"

namespace platform {
namespace {

constexpr uint32_t kMagic = 0x4D545831;  // "MTX1"

struct SharedBlock {
    pthread_mutex_t mutex;
    uint32_t magic;  // written last: a block without it was never finished
};

std::filesystem::path MutexFolder() { return XdgRuntimeDir() / ("vm-" + std::to_string(::getuid())); }

// File names keep plain characters and escape the rest; very long names end in a hash.
std::string FileNameFor(const std::string& name)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out.size() > 180) {
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : name)
            h = (h ^ c) * 1099511628211ull;
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 160) + "~" + buf;
    }
    return out + ".mtx";
}

// Serialises making, opening and dropping names among the user's processes;
// held only for those few steps, and released by the kernel if we die.
class FolderGuard {
public:
    FolderGuard()
    {
        auto dir = MutexFolder();
        MakePrivateFolder(dir, 0700);
        struct stat st{};
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
            DebugOutput("mutex folder " + dir.string() + " is not private");
            return;
        }
        m_fd = ::open((dir / ".guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;
    bool Ok() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

bool InitMutex(pthread_mutex_t* m, bool shared)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (shared)
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    bool ok = pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// One mapping per name and process: the kernel's list of robust mutexes a
// thread holds is kept by address, so all handles of a process use one.
class MappedMutex {
public:
    ~MappedMutex();

    static std::shared_ptr<MappedMutex> Anonymous();
    // Under the folder guard. existed: a live process held it.
    static std::shared_ptr<MappedMutex> Create(const std::string& name, bool& existed);
    static std::shared_ptr<MappedMutex> Open(const std::string& name);

    DWORD Lock(DWORD timeoutMs);
    bool Unlock();
    void ForgetName() { m_path.clear(); }

private:
    bool MapFd();
    bool OwnedHere();

    std::string m_name;
    std::filesystem::path m_path;
    int m_fd = -1;
    SharedBlock* m_block = nullptr;
    std::mutex m_depthLock;
    std::map<std::thread::id, int> m_depth;  // ownership by threads of this process
};

struct Names {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<MappedMutex>> byName;
};

Names& N()
{
    static Names* n = new Names;
    return *n;
}

std::shared_ptr<MappedMutex> MappedMutex::Anonymous()
{
    auto m = std::make_shared<MappedMutex>();
    void* p = ::mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    m->m_block = static_cast<SharedBlock*>(p);
    if (!InitMutex(&m->m_block->mutex, false))
        return nullptr;
    m->m_block->magic = kMagic;
    return m;
}

bool MappedMutex::MapFd()
{
    struct stat st{};
    if (::fstat(m_fd, &st) != 0 || st.st_size != static_cast<off_t>(sizeof(SharedBlock)) || st.st_uid != ::getuid())
        return false;
    void* p = ::mmap(nullptr, sizeof(SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (p == MAP_FAILED)
        return false;
    m_block = static_cast<SharedBlock*>(p);
    return true;
}

// A half-made object is dropped without the guard (the caller holds it).
std::shared_ptr<MappedMutex> Failed(const std::shared_ptr<MappedMutex>& m)
{
    m->ForgetName();
    return nullptr;
}

std::shared_ptr<MappedMutex> MappedMutex::Create(const std::string& name, bool& existed)
{
    auto m = std::make_shared<MappedMutex>();
    m->m_name = name;
    m->m_path = MutexFolder() / FileNameFor(name);
    const char* path = m->m_path.c_str();
    m->m_fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m->m_fd < 0)
        return Failed(m);
    if (::flock(m->m_fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody alive holds it. A file with content is left from holders that
        // are gone: start a new one, never reuse the old memory.
        struct stat st{};
        if (::fstat(m->m_fd, &st) != 0)
            return Failed(m);
        if (st.st_size != 0) {
            ::unlink(path);
            ::close(m->m_fd);
            m->m_fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (m->m_fd < 0 || ::flock(m->m_fd, LOCK_EX | LOCK_NB) != 0)
                return Failed(m);
        }
        if (::ftruncate(m->m_fd, sizeof(SharedBlock)) != 0 || !m->MapFd() || !InitMutex(&m->m_block->mutex, true))
            return Failed(m);
        m->m_block->magic = kMagic;
        existed = false;
    } else {
        if (!m->MapFd() || m->m_block->magic != kMagic)
            return Failed(m);
        existed = true;
    }
    // The liveness record: shared while we hold a handle.
    if (::flock(m->m_fd, LOCK_SH) != 0)
        return Failed(m);
    return m;
}

std::shared_ptr<MappedMutex> MappedMutex::Open(const std::string& name)
{
    auto m = std::make_shared<MappedMutex>();
    m->m_name = name;
    m->m_path = MutexFolder() / FileNameFor(name);
    m->m_fd = ::open(m->m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (m->m_fd < 0)
        return Failed(m);
    if (::flock(m->m_fd, LOCK_EX | LOCK_NB) == 0) {
        ::unlink(m->m_path.c_str());  // a dead name
        m->m_path.clear();
        return Failed(m);
    }
    if (!m->MapFd() || m->m_block->magic != kMagic || ::flock(m->m_fd, LOCK_SH) != 0)
        return Failed(m);
    return m;
}

bool MappedMutex::OwnedHere()
{
    std::lock_guard l(m_depthLock);
    return !m_depth.empty();
}

MappedMutex::~MappedMutex()
{
    // A mapping that a thread of ours may still own stays: unmapping it would
    // leave the thread's robust list pointing into nothing.
    if (m_block && !OwnedHere())
        ::munmap(m_block, sizeof(SharedBlock));
    if (m_fd < 0)
        return;
    if (m_path.empty()) {
        ::close(m_fd);
        return;
    }
    FolderGuard guard;  // no other process may take the name up while we look
    struct stat mine{};
    bool known = ::fstat(m_fd, &mine) == 0;
    ::close(m_fd);  // drops our liveness lock
    if (!known)
        return;
    // The last holder anywhere removes the name.
    int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat now{};
    if (::fstat(fd, &now) == 0 && now.st_ino == mine.st_ino && now.st_dev == mine.st_dev &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlink(m_path.c_str());
    ::close(fd);
}

DWORD MappedMutex::Lock(DWORD timeoutMs)
{
    int r;
    if (timeoutMs == INFINITE) {
        r = pthread_mutex_lock(&m_block->mutex);
    } else if (timeoutMs == 0) {
        r = pthread_mutex_trylock(&m_block->mutex);
        if (r == EBUSY)
            r = ETIMEDOUT;
    } else {
        timespec until{};
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        auto ns = clock::ToRealMs(timeoutMs).count() + until.tv_nsec;
        until.tv_sec += static_cast<time_t>(ns / 1000000000);
        until.tv_nsec = static_cast<long>(ns % 1000000000);
        r = pthread_mutex_clocklock(&m_block->mutex, CLOCK_MONOTONIC, &until);
    }
    DWORD result;
    switch (r) {
    case 0: result = WAIT_OBJECT_0; break;
    case EOWNERDEAD:
        // Without this the next start would find the mutex unusable.
        pthread_mutex_consistent(&m_block->mutex);
        result = WAIT_ABANDONED;
        break;
    case ETIMEDOUT: return WAIT_TIMEOUT;
    default: SetLastError(ERROR_INVALID_HANDLE); return WAIT_FAILED;
    }
    std::lock_guard l(m_depthLock);
    ++m_depth[std::this_thread::get_id()];
    return result;
}

bool MappedMutex::Unlock()
{
    if (pthread_mutex_unlock(&m_block->mutex) != 0) {
        SetLastError(ERROR_NOT_OWNER);
        return false;
    }
    std::lock_guard l(m_depthLock);
    auto it = m_depth.find(std::this_thread::get_id());
    if (it != m_depth.end() && --it->second <= 0)
        m_depth.erase(it);
    return true;
}

class MutexObject : public detail::KernelObject {
public:
    explicit MutexObject(std::shared_ptr<MappedMutex> m) : m_mutex(std::move(m)) {}
    DWORD Wait(DWORD timeoutMs) override { return m_mutex->Lock(timeoutMs); }
    bool Release() { return m_mutex->Unlock(); }

private:
    std::shared_ptr<MappedMutex> m_mutex;
};

HANDLE HandleFor(std::shared_ptr<MappedMutex> m) { return detail::AddHandle(std::make_shared<MutexObject>(std::move(m))); }

}  // namespace

HANDLE CreateMutex(void* /*securityAttributes*/, bool initialOwner, const char* name)
{
    std::shared_ptr<MappedMutex> m;
    bool existed = false;
    if (!name || !*name) {
        m = MappedMutex::Anonymous();
    } else {
        std::lock_guard lock(N().lock);
        if (auto it = N().byName.find(name); it != N().byName.end())
            m = it->second.lock();
        if (m) {
            existed = true;
        } else {
            FolderGuard guard;
            if (guard.Ok())
                m = MappedMutex::Create(name, existed);
            if (m)
                N().byName[name] = m;
        }
    }
    if (!m) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (initialOwner && !existed)
        m->Lock(INFINITE);
    HANDLE h = HandleFor(std::move(m));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenMutex(DWORD /*desiredAccess*/, bool /*inheritHandle*/, const char* name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<MappedMutex> m;
    {
        std::lock_guard lock(N().lock);
        if (auto it = N().byName.find(name); it != N().byName.end())
            m = it->second.lock();
        if (!m) {
            FolderGuard guard;
            if (guard.Ok())
                m = MappedMutex::Open(name);
            if (m)
                N().byName[name] = m;
        }
    }
    if (!m) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return HandleFor(std::move(m));
}

bool ReleaseMutex(HANDLE mutex)
{
    auto object = detail::FindHandleAs<MutexObject>(mutex);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return object->Release();
}

bool MutexExists(const std::string& name)
{
    HANDLE h = OpenMutex(SYNCHRONIZE, false, name.c_str());
    if (!h)
        return false;
    CloseHandle(h);
    return true;
}

}  // namespace platform
