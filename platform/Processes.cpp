#include "platform/Processes.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/KernelObject.h"
#include "platform/LastError.h"

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

// Straight to the kernel: the C library's header for these lacks C linkage here.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSignal(int fd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

std::string StripDeleted(std::string path)
{
    static const std::string kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.resize(path.size() - kDeleted.size());
    return path;
}

std::string ReadExeLink(DWORD pid)
{
    std::error_code ec;
    auto target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? std::string() : StripDeleted(target.string());
}

std::string ProcFolder(DWORD pid) { return pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(pid); }

struct Mapping {
    dev_t dev = 0;
    ino_t inode = 0;
    std::string path;
};

std::vector<Mapping> ReadMaps(DWORD pid)
{
    std::vector<Mapping> out;
    std::ifstream in(ProcFolder(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string range, perms, offset, dev;
        unsigned long long inode = 0;
        if (!(s >> range >> perms >> offset >> dev >> inode) || inode == 0)
            continue;
        std::string path;
        std::getline(s >> std::ws, path);
        if (path.empty() || path[0] != '/')
            continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(dev.c_str(), "%x:%x", &major, &minor) != 2)
            continue;
        out.push_back({makedev(major, minor), static_cast<ino_t>(inode), StripDeleted(path)});
    }
    return out;
}

// A started program: waitable through its pidfd, reaped once.
class ProcessObject : public detail::KernelObject {
public:
    ProcessObject(pid_t pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}
    ~ProcessObject() override
    {
        std::lock_guard l(m_lock);
        if (m_reaped) {
            ::close(m_pidfd);
            return;
        }
        // Still running: reap it when it ends, so no zombie is left behind.
        int fd = m_pidfd;
        std::thread([fd] {
            siginfo_t info{};
            while (::waitid(P_PIDFD, static_cast<id_t>(fd), &info, WEXITED) != 0 && errno == EINTR) {
            }
            ::close(fd);
        }).detach();
    }

    DWORD Wait(DWORD timeoutMs) override
    {
        if (Reap(false))
            return WAIT_OBJECT_0;
        int ms = -1;
        if (timeoutMs != INFINITE)
            ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(clock::ToRealMs(timeoutMs)).count());
        pollfd pfd{m_pidfd, POLLIN, 0};
        int r;
        while ((r = ::poll(&pfd, 1, ms)) < 0 && errno == EINTR) {
        }
        if (r > 0 && Reap(true))
            return WAIT_OBJECT_0;
        return WAIT_TIMEOUT;
    }

    bool ExitCode(DWORD* code)
    {
        if (!Reap(false)) {
            *code = STILL_ACTIVE;
            return true;
        }
        std::lock_guard l(m_lock);
        *code = m_exitCode;
        return true;
    }

    pid_t Pid() const { return m_pid; }

private:
    bool Reap(bool block)
    {
        std::lock_guard l(m_lock);
        if (m_reaped)
            return true;
        siginfo_t info{};
        int r;
        while ((r = ::waitid(P_PIDFD, static_cast<id_t>(m_pidfd), &info, WEXITED | (block ? 0 : WNOHANG))) != 0 &&
               errno == EINTR) {
        }
        if (r != 0 || info.si_pid == 0)
            return false;
        m_reaped = true;
        m_exitCode = info.si_code == CLD_EXITED ? static_cast<DWORD>(info.si_status)
                                                : static_cast<DWORD>(128 + info.si_status);
        return true;
    }

    std::mutex m_lock;
    pid_t m_pid;
    int m_pidfd;
    bool m_reaped = false;
    DWORD m_exitCode = 0;
};

}  // namespace

std::vector<ProcessEntry> EnumProcesses()
{
    std::vector<ProcessEntry> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        DWORD pid = static_cast<DWORD>(std::stoul(name));
        std::string exe = ReadExeLink(pid);
        std::string base;
        if (!exe.empty()) {
            base = fs::path(exe).filename().string();
        } else {
            std::ifstream comm(entry.path() / "comm");
            if (!std::getline(comm, base))
                continue;  // gone meanwhile
        }
        if (!base.empty())
            out.push_back({pid, base});
    }
    return out;
}

fs::path GetProcessExePath(DWORD pid) { return ReadExeLink(pid == 0 ? static_cast<DWORD>(::getpid()) : pid); }

std::vector<std::string> EnumProcessModules(DWORD pid)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& m : ReadMaps(pid))
        if (seen.insert(m.path).second)
            out.push_back(m.path);
    return out;
}

namespace {

// The processes among pids (every process when it is empty) for which
// uses(pid, target) holds, target being the file's own status.
template <class Uses>
std::vector<DWORD> FindProcessesOf(const fs::path& file, const std::vector<DWORD>& pids, Uses uses)
{
    std::vector<DWORD> out;
    struct stat target{};
    if (::stat(file.c_str(), &target) != 0)
        return out;
    std::vector<DWORD> candidates = pids;
    if (candidates.empty())
        for (const auto& p : EnumProcesses())
            candidates.push_back(p.pid);
    for (DWORD pid : candidates)
        if (uses(pid, target))
            out.push_back(pid);
    return out;
}

}  // namespace

std::vector<DWORD> FindProcessesUsingFile(const fs::path& file, const std::vector<DWORD>& pids)
{
    return FindProcessesOf(file, pids, [](DWORD pid, const struct stat& target) {
        for (const auto& m : ReadMaps(pid)) {
            if (m.inode != target.st_ino)
                continue;
            // Overlay file systems show the lower device in the map; the path then decides.
            struct stat st{};
            if (m.dev == target.st_dev ||
                (::stat(m.path.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino))
                return true;
        }
        return false;
    });
}

std::vector<DWORD> FindProcessesWithFileOpen(const fs::path& file, const std::vector<DWORD>& pids)
{
    return FindProcessesOf(file, pids, [](DWORD pid, const struct stat& target) {
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(fs::path(ProcFolder(pid)) / "fd", ec)) {
            struct stat st{};
            if (::stat(fd.path().c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
                return true;
        }
        return false;
    });
}

bool KillProcess(DWORD pid, const std::string& expectedExe)
{
    if (pid == 0)
        return false;
    int fd = PidfdOpen(static_cast<pid_t>(pid));
    if (fd < 0)
        return false;
    // From here the pidfd pins the process: if /proc/<pid> still names it after
    // the check, the check was about the process we are about to signal.
    bool ok = true;
    if (!expectedExe.empty()) {
        std::string exe = ReadExeLink(pid);
        ok = expectedExe.find('/') != std::string::npos ? exe == expectedExe
                                                        : fs::path(exe).filename().string() == expectedExe;
    }
    ok = ok && PidfdSignal(fd, 0) == 0;
    ok = ok && PidfdSignal(fd, SIGKILL) == 0;
    ::close(fd);
    return ok;
}

HANDLE StartProcess(const std::vector<std::string>& argv, const StartOptions& options)
{
    if (argv.empty() || argv[0].empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detached)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);

    pid_t pid = 0;
    int r = argv[0].find('/') != std::string::npos
                ? ::posix_spawn(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ)
                : ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (r != 0) {
        SetLastError(r == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    int fd = PidfdOpen(pid);
    if (fd < 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return nullptr;
    }
    return detail::AddHandle(std::make_shared<ProcessObject>(pid, fd));
}

DWORD GetProcessId(HANDLE process)
{
    auto p = detail::FindHandleAs<ProcessObject>(process);
    return p ? static_cast<DWORD>(p->Pid()) : 0;
}

bool GetExitCodeProcess(HANDLE process, DWORD* exitCode)
{
    auto p = detail::FindHandleAs<ProcessObject>(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return p->ExitCode(exitCode);
}

int RunProcess(const std::vector<std::string>& argv, const StartOptions& options)
{
    HANDLE h = StartProcess(argv, options);
    if (!h)
        return 1;
    WaitForSingleObject(h, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    return static_cast<int>(code);
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> out;
    size_t i = 0;
    const size_t n = commandLine.size();
    while (i < n) {
        while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        if (i >= n)
            break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || (commandLine[i] != ' ' && commandLine[i] != '\t'))) {
            size_t slashes = 0;
            while (i < n && commandLine[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && commandLine[i] == '"') {
                arg.append(slashes / 2, '\\');
                if (slashes % 2) {
                    arg += '"';
                } else if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg += '"';  // "" inside quotes is one quote
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                arg.append(slashes, '\\');
                if (i < n && (quoted || (commandLine[i] != ' ' && commandLine[i] != '\t')))
                    arg += commandLine[i++];
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

}  // namespace platform
