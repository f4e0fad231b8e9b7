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
#include "platform/Folders.h"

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

std::string VFormat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    std::string text(static_cast<size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = VFormat(format, args);
    va_end(args);
    return text;
}

// The 24 characters of the C library's asctime ("Wed Aug  3 15:26:54 2006"),
// with English names whatever locale the process runs under.
std::string CTimeText(const std::tm& tm)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %4d", kDays[(tm.tm_wday % 7 + 7) % 7],
                  kMonths[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900);
    return text;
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

    // Only the caller's own format gets its written "\n" turned into breaks;
    // texts passed as arguments stay as they are.
    std::string expanded(format ? format : "");
    trace::ExpandEscapes(expanded);
    va_list args;
    va_start(args, format);
    std::string message = trace::VFormat(expanded.c_str(), args);
    va_end(args);

    auto now = platform::clock::Now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    unsigned short ms = static_cast<unsigned short>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::string timeText = trace::CTimeText(platform::clock::ToLocal(secs));
    std::string year = timeText.substr(20, 4);
    while (!year.empty() && year.front() == ' ')
        year.erase(0, 1);

    std::string line = trace::Format("%s %.19s.%hu: %s: %s\r\n", year.c_str(), timeText.c_str(), ms,
                                     trace::ModuleName().c_str(), message.c_str());
    platform::DebugOutput(line);

    std::string file = trace::TraceFile();
    size_t sep = file.find_last_of("/\\");
    if (sep == std::string::npos)
        return 0;
    std::error_code ec;
    if (!std::filesystem::is_directory(file.substr(0, sep == 0 ? 1 : sep), ec))
        return 0;
    // Shared with every other writer: append mode puts each whole line at
    // the end, so concurrent processes never overwrite each other.
    int fd = platform::OpenOwnLogForAppend(file);
    if (fd < 0)
        return 0;
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
    return 0;
}
