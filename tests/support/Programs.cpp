/*
 * Starts programs and system tools as child processes with fork and exec, and prepares the folders
 * and limits they run under. StartProgram and StartTool hand back a pid that the caller must reap;
 * RunProgram and RunTool build on them and do the reaping themselves. What a child needs, such as
 * its argument array, is put together before the fork.
 */
#include "tests/support/Programs.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

// A name with a slash is taken as it stands, so "sub/tool" is looked up from the current directory
// and not from PROGRAM_DIR.
std::string ProgramPath(const std::string& name)
{
    return name.find('/') == std::string::npos ? std::string(PROGRAM_DIR) + "/" + name : name;
}

// A list that cannot be opened gives an empty result, not an error.
std::vector<std::filesystem::path> BuiltProgramFiles()
{
    std::vector<std::filesystem::path> files;
    std::ifstream list(PROGRAM_FILE_LIST);
    for (std::string line; std::getline(list, line);) {
        // A target of the list that this build did not make is left out.
        if (!line.empty() && std::filesystem::is_regular_file(std::filesystem::path(PROGRAM_DIR) / line))
            files.emplace_back(line);
    }
    return files;
}

void LinkBuiltProgramFiles(const std::filesystem::path& folder, const std::vector<std::string>& hardLinked,
                           bool withSubfolders)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    for (const fs::path& file : BuiltProgramFiles()) {
        if (file.has_parent_path() && !withSubfolders)
            continue;
        const fs::path source = fs::path(PROGRAM_DIR) / file;
        const fs::path target = folder / file;
        fs::create_directories(target.parent_path());
        // Names are compared with the relative path from the list, so a program in a subfolder
        // must be given as "sub/name". The symbolic link throws when its target already exists, so
        // the folder must not hold these files yet.
        if (std::find(hardLinked.begin(), hardLinked.end(), file.string()) == hardLinked.end()) {
            fs::create_symlink(source, target);
            continue;
        }
        // A hard link cannot cross file systems. The error code keeps that from throwing, and the
        // copy takes over.
        std::error_code ec;
        fs::create_hard_link(source, target, ec);
        if (ec)
            fs::copy_file(source, target);
    }
}

// The signal is requested before the parent is checked: a parent that ended earlier sends none,
// but then getppid no longer matches. In the other order, a parent ending between the two steps
// would go unnoticed.
bool EndWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return ::getppid() == parent;
}

pid_t StartProgram(const std::vector<std::string>& args, int* outFd)
{
    *outFd = -1;
    if (args.empty())
        return -1;
    int fds[2];
    // Close-on-exec keeps both ends out of programs started meanwhile, which could otherwise hold
    // the pipe open. The dup2 in the child makes a descriptor 1 without that flag. The parent
    // closes its own write end after the fork, or its reads would never reach the end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const std::string program = ProgramPath(args[0]);
    // Checked before the fork so that a missing program is reported as -1 and not as a child that
    // exits with 127.
    if (::access(program.c_str(), X_OK) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!EndWithParent(parent))
            ::_exit(127);
        ::dup2(fds[1], 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return -1;
    }
    *outFd = fds[0];
    return pid;
}

ProgramRun RunProgram(const std::vector<std::string>& args)
{
    ProgramRun run;
    int fd = -1;
    pid_t pid = StartProgram(args, &fd);
    if (pid < 0)
        return run;
    char buffer[512];
    ssize_t n;
    // Read to the end before waiting: a child that fills the pipe would block, and waitpid with
    // it.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        run.output.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

pid_t StartTool(const std::vector<std::string>& args, const std::filesystem::path& log)
{
    if (args.empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The peers' daemons live in the system folders, which a user's PATH
    // leaves out (a CI runner without root, say). Made before the fork: the
    // child of a threaded test allocates nothing.
    std::vector<std::string> systemPaths;
    // For "nginx" the child tries PATH first, then /usr/sbin/nginx, then /sbin/nginx. Each exec
    // returns only when it failed.
    if (args[0].find('/') == std::string::npos)
        systemPaths = {"/usr/sbin/" + args[0], "/sbin/" + args[0]};
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        // A peer must not outlive a test that crashed.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(argv[0], argv.data());
        for (const std::string& path : systemPaths) {
            // Named by its whole path: a daemon that starts itself again
            // (dovecot) looks its own name up in PATH otherwise.
            argv[0] = const_cast<char*>(path.c_str());
            ::execv(path.c_str(), argv.data());
        }
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
    return pid;
}

// A tool that cannot be executed gives 127, from the child; -1 stands for no arguments, a failed
// fork or an end by signal.
int RunTool(const std::vector<std::string>& args, const std::filesystem::path& log)
{
    pid_t pid = StartTool(args, log);
    if (pid < 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProcessEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The process name stands in parentheses and may itself hold spaces and parentheses, so the
    // last one counts. In "42 (a) b) Z" it is at index 8, and the state letter is at index 10.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

std::string CoreFileLimit(pid_t pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);) {
        const std::string name = "Max core file size";
        // The soft limit is the first word after the name, the hard limit the second.
        if (line.rfind(name, 0) == 0) {
            std::string soft;
            std::istringstream(line.substr(name.size())) >> soft;
            return soft;
        }
    }
    return {};
}

// The limit and the environment belong to the whole process, so nested objects must go in reverse
// order for each to restore what it found.
CoreFilesAllowed::CoreFilesAllowed()
{
    rlimit now{};
    ::getrlimit(RLIMIT_CORE, &now);
    m_softBefore = now.rlim_cur;
    // At most 1 MiB: an unlimited hard limit gives 1048576, a hard limit of 4096 gives 4096.
    m_limit = std::min<rlim_t>(now.rlim_max, 1 << 20);
    if (m_limit == 0)
        return;
    // The hard limit stays as it is, since an unprivileged process could not raise it again.
    rlimit raised{m_limit, now.rlim_max};
    ::setrlimit(RLIMIT_CORE, &raised);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Unset and empty are told apart for the destructor. The text is copied because setenv may
    // invalidate the pointer from getenv.
    m_hadAsanOptions = asan != nullptr;
    m_asanOptions = asan ? asan : "";
    ::setenv("ASAN_OPTIONS", (m_asanOptions + ":disable_coredump=0").c_str(), 1);
}

CoreFilesAllowed::~CoreFilesAllowed()
{
    if (m_limit == 0)
        return;
    rlimit now{};
    ::getrlimit(RLIMIT_CORE, &now);
    now.rlim_cur = m_softBefore;
    ::setrlimit(RLIMIT_CORE, &now);
    if (m_hadAsanOptions)
        ::setenv("ASAN_OPTIONS", m_asanOptions.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
}

}  // namespace testsupport
