#pragma once

#include <cstdarg>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// The updater's own log: every part writes its steps through LogLine into one
// list of lines in memory, which the report dialog shows and "-log:" writes
// out at the end of a run. The dialer's trace writer is not used here.
enum UpdaterLogLevel : int {
    LOG_ERR = 1,
    LOG_WARN = 2,
    LOG_INF1 = 4,
    LOG_INF2 = 8,
    LOG_INF3 = 16,
    // Ordinary lines: the three information bits together, which carry no
    // tag because only an exact level selects one.
    LOG_INFO = LOG_INF1 | LOG_INF2 | LOG_INF3,
    LOG_IN = 0x10000,
    LOG_OUT = 0x20000,
};

// Appends one line stamped with the local time (clock facade). Level 0 logs nothing.
void LogLine(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogLineV(int level, const char* format, va_list args);

// The line LogLine stores for a text at a moment: "hh:mm:ss,mmm [KelpoUpd]TAG TEXT",
// at most 512 characters, every "%" made "_", no trailing line feed.
std::string FormatLogLine(int level, const std::tm& local, int milliseconds, const std::string& text);

// The one log of the process. Appends come from the user-interface thread and
// from the install and uninstall workers at once.
class UpdaterLog {
public:
    // A resident updater logs every check, and a version file of many
    // modules logs a line per module: beyond this the log only says it is
    // full, so memory stays bounded for the life of the process.
    static constexpr size_t kMaxLines = 100000;

    static UpdaterLog& Instance();

    void Append(std::string line);
    std::vector<std::string> Lines() const;
    void Clear();
    // Creates or truncates the file and writes each line with CR LF; false
    // when it cannot be written.
    bool WriteLogFile(const std::filesystem::path& file) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};
