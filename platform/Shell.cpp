#include "platform/Shell.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/Text.h"

extern char** environ;

namespace platform {
namespace {

// How long xdg-open is given to say whether it found a program. Most
// desktops answer at once; a generic setup may run the browser in the
// foreground, and that must not hold the caller's window for long.
constexpr auto kXdgOpenAnswerWait = std::chrono::seconds(5);
constexpr auto kXdgOpenPoll = std::chrono::milliseconds(10);

std::mutex g_handlerLock;
ShellOpenHandler& Handler()
{
    static auto* handler = new ShellOpenHandler;
    return *handler;
}

// One launch per line, so a line break inside a target is written as "\n"
// and a backslash doubled.
std::string EscapeLogText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string UnescapeLogText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool RecordLaunch(const std::filesystem::path& log, const std::string& target)
{
    std::string line = "open " + EscapeLogText(target) + "\n";
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
    return written == static_cast<ssize_t>(line.size());
}

}  // namespace

std::filesystem::path ShellLaunchLogFile()
{
    return PlatformRoot() / "shell.log";
}

std::vector<std::string> ReadShellLaunchLog()
{
    std::vector<std::string> targets;
    std::optional<std::string> text = ReadWholeFile(ShellLaunchLogFile());
    if (!text)
        return targets;
    for (size_t pos = 0; pos < text->size();) {
        size_t end = text->find('\n', pos);
        if (end == std::string::npos)
            end = text->size();
        std::string line = text->substr(pos, end - pos);
        if (line.rfind("open ", 0) == 0)
            targets.push_back(UnescapeLogText(line.substr(5)));
        pos = end + 1;
    }
    return targets;
}

void SetShellOpenHandler(ShellOpenHandler handler)
{
    std::lock_guard lock(g_handlerLock);
    Handler() = std::move(handler);
}

bool OpenWithXdgOpen(const std::string& target)
{
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    // The program it starts (a browser) may outlive the dialer: it gets
    // none of the dialer's descriptors beyond the standard three.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;

    auto deadline = std::chrono::steady_clock::now() + kXdgOpenAnswerWait;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        std::this_thread::sleep_for(kXdgOpenPoll);
    }
    // Still running: it has found its program and holds it in the
    // foreground. Reap it when it ends so no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool ShellOpen(const std::string& target)
{
    if (target.empty())
        return false;
    std::filesystem::path log = ShellLaunchLogFile();
    std::error_code ec;
    if (std::filesystem::exists(log, ec))
        return RecordLaunch(log, target);

    ShellOpenHandler handler;
    {
        std::lock_guard lock(g_handlerLock);
        handler = Handler();
    }
    return handler ? handler(target) : OpenWithXdgOpen(target);
}

std::string FindExecutable(const std::string& file)
{
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return {};
    if (std::filesystem::exists(ShellLaunchLogFile(), ec))
        return "xdg-open";
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t pos = 0; pos <= folders.size();) {
        size_t end = folders.find(':', pos);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(pos, end - pos);
        if (!folder.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(folder) / "xdg-open";
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.string();
        }
        pos = end + 1;
    }
    return {};
}

bool IsSafeLaunchUrl(const std::string& url)
{
    if (url.empty() || url.front() == '-')
        return false;
    // A scheme is the same in any letter case.
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == '"' || c == '\'' || c == 0x7F)
            return false;
    return true;
}

}  // namespace platform
