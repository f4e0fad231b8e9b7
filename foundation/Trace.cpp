#include "foundation/Trace.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/Debug.h"
#include "platform/Env.h"

namespace trace {
namespace {

std::atomic<bool> g_enabled{false};
std::mutex g_configLock;  // guards the strings below; the writer itself takes no lock on the file
std::string g_file;
std::string g_module;

std::string ModuleName()
{
    std::lock_guard lock(g_configLock);
    if (g_module.empty()) {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        g_module = ec ? "vorlando" : exe.stem().string();
    }
    return g_module;
}

std::string TraceFile()
{
    std::lock_guard lock(g_configLock);
    return g_file;
}

// "\n" and "\r" written as two characters by callers become real line breaks.
void ExpandEscapes(std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == 'r')) {
            out += s[i + 1] == 'n' ? '\n' : '\r';
            ++i;
        } else {
            out += s[i];
        }
    }
    s.swap(out);
}

}  // namespace

void Configure(bool enabled, const std::string& traceFile)
{
    {
        std::lock_guard lock(g_configLock);
        g_file = traceFile;
    }
    g_enabled = enabled;
}

bool Enabled() { return g_enabled; }

void SetModuleName(const std::string& name)
{
    std::lock_guard lock(g_configLock);
    g_module = name;
}

}  // namespace trace

int TraceMessage(const char* format, ...)
{
    if (!trace::g_enabled)
        return 0;

    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);
    trace::ExpandEscapes(message);

    auto now = platform::clock::Now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    unsigned short ms = static_cast<unsigned short>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm = platform::clock::ToLocal(secs);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y", &tm);  // the 24-character ctime text
    std::string timeText(text);
    std::string year = timeText.size() >= 24 ? timeText.substr(20, 4) : "";
    while (!year.empty() && year.front() == ' ')
        year.erase(0, 1);

    std::string module = trace::ModuleName();
    int len = std::snprintf(nullptr, 0, "%s %.19s.%hu: %s: %s\r\n", year.c_str(), timeText.c_str(), ms,
                            module.c_str(), message.c_str());
    std::string line(static_cast<size_t>(len), '\0');
    std::snprintf(line.data(), line.size() + 1, "%s %.19s.%hu: %s: %s\r\n", year.c_str(), timeText.c_str(), ms,
                  module.c_str(), message.c_str());

    platform::DebugOutput(line);

    std::string file = trace::TraceFile();
    size_t sep = file.find_last_of("/\\");
    if (sep == std::string::npos)
        return 0;
    std::error_code ec;
    if (!std::filesystem::is_directory(file.substr(0, sep == 0 ? 1 : sep), ec))
        return 0;
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
    return 0;
}
