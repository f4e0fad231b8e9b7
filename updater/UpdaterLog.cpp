/*
 * Turns printf-style messages into stamped lines, keeps them in one bounded list in memory and
 * writes that list to a file on request. LogLine passes through LogLineV, which formats the text
 * and the line before Append takes the lock, so lines of two threads can be stored slightly out of
 * time order.
 */
#include "updater/UpdaterLog.h"

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "platform/Clock.h"

namespace {

constexpr size_t kTextBuffer = 2048;
constexpr size_t kMaxLine = 512;

const char* TagOf(int level)
{
    // The mask drops bits outside 0-7 and 16-19, so 0x101 still gets the error tag; LOG_INFO is 28
    // and matches no case.
    switch (level & 0xF00FF) {
    case LOG_ERR: return " ERR!";
    case LOG_WARN: return " WARN";
    case LOG_INF1: return " INF1";
    case LOG_INF2: return " INF2";
    case LOG_INF3: return " INF3";
    case LOG_IN: return " IN  ";
    case LOG_OUT: return " OUT ";
    default: return "";
    }
}

}  // namespace

std::string FormatLogLine(int level, const std::tm& local, int milliseconds, const std::string& text)
{
    std::string line(kMaxLine + 64 + text.size(), '\0');
    int n = std::snprintf(line.data(), line.size(), "%02d:%02d:%02d,%03d [%s]%s %s%c", local.tm_hour, local.tm_min,
                          local.tm_sec, milliseconds, "KelpoUpd", TagOf(level), text.c_str(), '\n');
    // The buffer has room for the whole text, so n stays within it. An untagged prefix takes 24
    // characters, which leaves 488 of the 512 for the text.
    line.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (line.size() > kMaxLine)
        line.resize(kMaxLine);
    for (char& c : line) {
        if (c == '%')
            c = '_';
    }
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

void LogLineV(int level, const char* format, va_list args)
{
    if (level == 0)
        return;
    const auto now = platform::clock::Now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    char text[kTextBuffer];
    std::vsnprintf(text, sizeof text, format, args);
    UpdaterLog::Instance().Append(FormatLogLine(level, platform::clock::ToLocal(seconds), ms < 0 ? 0 : ms, text));
}

void LogLine(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLineV(level, format, args);
    va_end(args);
}

UpdaterLog& UpdaterLog::Instance()
{
    // Never deleted, so destructors that run at exit can still log.
    static UpdaterLog* log = new UpdaterLog;
    return *log;
}

void UpdaterLog::Append(std::string line)
{
    std::lock_guard lock(m_lock);
    if (m_lines.size() >= kMaxLines)
        return;
    // With 99999 lines stored, the notice takes the last place instead of the line; after that
    // Append drops everything until Clear.
    if (m_lines.size() + 1 == kMaxLines)
        line = "The log is full: later lines are dropped.";
    m_lines.push_back(std::move(line));
}

std::vector<std::string> UpdaterLog::Lines() const
{
    std::lock_guard lock(m_lock);
    return m_lines;
}

void UpdaterLog::Clear()
{
    std::lock_guard lock(m_lock);
    m_lines.clear();
}

bool UpdaterLog::WriteLogFile(const std::filesystem::path& file) const
{
    std::string bytes;
    // Lines() locks and returns a copy, so taking m_lock here would deadlock, and appends need not
    // wait for the disk.
    for (const std::string& line : Lines())
        bytes += line + "\r\n";
    // O_NOFOLLOW: a log path given on the command line must not be turned
    // into a write through a planted link.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // A write error may surface only at close, so its result counts too.
    return ::close(fd) == 0;
}
