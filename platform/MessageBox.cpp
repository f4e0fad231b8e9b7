/*
 * Answers message boxes from a script, a registered display or the default button, in that order,
 * and logs each answer with its source. MessageBox drives this: TakeScriptedAnswer finds and uses
 * up a script line under a lock shared between processes, and the display is asked only when no
 * line fits. The log holds one line per box with five tab-separated fields, escaped by LogBox and
 * read back by ReadMessageBoxLog, so the two must change together. The installed display is the
 * only state kept in memory.
 */
#include "platform/MessageBox.h"

#include <charconv>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace platform {
namespace {

// Guards the installed display, not the script or the log.
std::mutex g_lock;
MessageBoxDisplay& Display()
{
    // Never deleted, so a box shown while static objects are being destroyed still finds it.
    static auto* d = new MessageBoxDisplay;
    return *d;
}

// Used in both directions, for writing names and for parsing them. Each name must start with "ID",
// because the parser skips two characters to get the short form.
constexpr std::pair<int, const char*> kAnswerNames[] = {
    {IDOK, "IDOK"}, {IDCANCEL, "IDCANCEL"}, {IDABORT, "IDABORT"}, {IDRETRY, "IDRETRY"},
    {IDIGNORE, "IDIGNORE"}, {IDYES, "IDYES"}, {IDNO, "IDNO"},
};

void WriteToStandardError(const std::string& text)
{
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    (void)n;
}

// Boxes of several processes of one machine take their answers from the one
// script; the lock keeps two of them from taking the same line.
class ScriptLock {
public:
    // flock belongs to the open file, and each ScriptLock opens its own, so threads of one process
    // exclude each other as well. If the file cannot be opened, the box goes on without the lock.
    ScriptLock() : m_fd(::open((PlatformRoot() / "msgbox.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~ScriptLock()
    {
        // Closing the descriptor also releases the lock.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ScriptLock(const ScriptLock&) = delete;
    ScriptLock& operator=(const ScriptLock&) = delete;

private:
    int m_fd;
};

std::optional<int> TakeScriptedAnswer(const std::string& text, const std::string& caption)
{
    std::filesystem::path file = MessageBoxAnswersFile();
    std::error_code ec;
    // Tested before locking, so that without a script no lock file is created.
    if (!std::filesystem::exists(file, ec))
        return std::nullopt;
    // Must be held from the read to the rewrite. Otherwise two processes could read the same line,
    // or one could write back a line the other had used.
    ScriptLock lock;
    std::optional<std::string> script = ReadWholeFile(file);
    if (!script)
        return std::nullopt;
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < script->size();) {
        size_t end = script->find('\n', pos);
        if (end == std::string::npos)
            end = script->size();
        lines.emplace_back(script->substr(pos, end - pos));
        pos = end + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = TrimBlanks(lines[i]);
        if (line.empty() || line.front() == '#')
            continue;
        // "NO Delete file" splits into the answer "NO" and the fragment "Delete file". Without a
        // blank the whole line is the answer and the fragment stays empty.
        size_t blank = line.find_first_of(" \t");
        std::string word(line.substr(0, blank));
        std::string_view fragment = blank == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(blank));
        std::optional<int> answer = ParseMessageBoxAnswer(word);
        if (!answer) {
            WriteToStandardError(file.string() + ": unknown answer \"" + word + "\"\n");
            // The unknown line stays in the script, so it is reported again whenever a later box
            // reaches it.
            continue;
        }
        // The comparison is case-sensitive, unlike that of the answer word.
        if (!fragment.empty() && text.find(fragment) == std::string::npos &&
            caption.find(fragment) == std::string::npos)
            continue;
        // Only the used line goes. Comments and lines that did not fit are written back in their
        // order.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        std::string rest;
        for (const std::string& l : lines)
            rest += l + "\n";
        WriteFileAtomically(file, rest);
        return answer;
    }
    return std::nullopt;
}

std::string EscapeLogField(const std::string& field)
{
    std::string out;
    for (char c : field) {
        switch (c) {
        // The backslash needs escaping itself: otherwise a text holding a backslash followed by
        // "t" would come back as a tab.
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string UnescapeLogField(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A lone backslash at the end has nothing to escape and is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        char c = field[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

void LogBox(const std::string& text, const std::string& caption, uint32_t flags, int answer, const char* source)
{
    char hexFlags[16];
    std::snprintf(hexFlags, sizeof hexFlags, "0x%08X", flags);
    std::string line = EscapeLogField(caption) + "\t" + EscapeLogField(text) + "\t" + hexFlags + "\t" +
                       MessageBoxAnswerName(answer) + "\t" + source + "\n";
    // Append mode and a single write put each line at the current end of the log, even with
    // several processes writing. If the log cannot be opened the line is dropped, but the box
    // keeps its answer.
    int fd = ::open(MessageBoxLogFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;
    ::close(fd);
}

}  // namespace

int DefaultMessageBoxAnswer(uint32_t flags)
{
    // Icon and modality bits are masked off first. For example 0x124 has type 0x4 (MB_YESNO) and
    // the MB_DEFBUTTON2 bit 0x100, so the answer is IDNO. A default button that the type does not
    // have is ignored.
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return (flags & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE:
        return (flags & MB_DEFBUTTON3) ? IDIGNORE : (flags & MB_DEFBUTTON2) ? IDRETRY : IDABORT;
    case MB_YESNOCANCEL:
        return (flags & MB_DEFBUTTON3) ? IDCANCEL : (flags & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_YESNO: return (flags & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_RETRYCANCEL: return (flags & MB_DEFBUTTON2) ? IDCANCEL : IDRETRY;
    default: return IDOK;
    }
}

std::string MessageBoxAnswerName(int answer)
{
    for (const auto& [id, name] : kAnswerNames) {
        if (id == answer)
            return name;
    }
    return std::to_string(answer);
}

std::optional<int> ParseMessageBoxAnswer(const std::string& text)
{
    std::string upper = AsciiUpper(TrimBlanks(text));
    for (const auto& [id, name] : kAnswerNames) {
        // The second comparison skips the "ID", so both "IDYES" and "YES" match.
        if (upper == name || upper == name + 2)
            return id;
    }
    std::optional<long long> number = ParseInteger(upper);
    // 0 is refused because it stands for "no answer" elsewhere: a display returns it when it
    // cannot show a box.
    if (number && *number > 0 && *number <= 0xFFFF)
        return static_cast<int>(*number);
    return std::nullopt;
}

std::filesystem::path MessageBoxAnswersFile() { return PlatformRoot() / "msgbox.answers"; }
std::filesystem::path MessageBoxLogFile() { return PlatformRoot() / "msgbox.log"; }

std::vector<LoggedMessageBox> ReadMessageBoxLog()
{
    std::vector<LoggedMessageBox> boxes;
    std::optional<std::string> log = ReadWholeFile(MessageBoxLogFile());
    if (!log)
        return boxes;
    for (size_t pos = 0; pos < log->size();) {
        size_t end = log->find('\n', pos);
        if (end == std::string::npos)
            end = log->size();
        std::string_view line(log->data() + pos, end - pos);
        pos = end + 1;
        std::vector<std::string_view> fields;
        // Running up to and including the line's length lets an empty last field count: "a"
        // followed by a tab gives two fields.
        for (size_t f = 0; f <= line.size();) {
            size_t tab = line.find('\t', f);
            if (tab == std::string_view::npos)
                tab = line.size();
            fields.push_back(line.substr(f, tab - f));
            f = tab + 1;
        }
        // Skips empty and malformed lines, so one of them does not spoil the rest of the log.
        if (fields.size() != 5)
            continue;
        LoggedMessageBox box;
        box.caption = UnescapeLogField(fields[0]);
        box.text = UnescapeLogField(fields[1]);
        std::string_view hex = fields[2];
        // from_chars does not accept the "0x" prefix. If no hex digits follow, the flags keep
        // their 0.
        if (hex.substr(0, 2) == "0x")
            hex.remove_prefix(2);
        std::from_chars(hex.data(), hex.data() + hex.size(), box.flags, 16);
        // Undoes MessageBoxAnswerName, which writes a number where it has no name. An unreadable
        // answer becomes 0.
        box.answer = ParseMessageBoxAnswer(std::string(fields[3])).value_or(0);
        box.source = std::string(fields[4]);
        boxes.push_back(std::move(box));
    }
    return boxes;
}

int MessageBox(void* owner, const std::string& text, const std::string& caption, uint32_t flags)
{
    if (std::optional<int> scripted = TakeScriptedAnswer(text, caption)) {
        LogBox(text, caption, flags, *scripted, "script");
        return *scripted;
    }
    MessageBoxDisplay display;
    {
        // Copied under the lock but called outside it: a box may stay open for long, and a display
        // that opens another box or installs a new one would otherwise deadlock.
        std::lock_guard lock(g_lock);
        display = Display();
    }
    if (display) {
        // An answer of 0 falls through to standard error and the default button.
        if (int answer = display(owner, text, caption, flags)) {
            LogBox(text, caption, flags, answer, "display");
            return answer;
        }
    }
    WriteToStandardError(caption + ": " + text + "\n");
    int answer = DefaultMessageBoxAnswer(flags);
    LogBox(text, caption, flags, answer, "default");
    return answer;
}

void SetMessageBoxDisplay(MessageBoxDisplay display)
{
    std::lock_guard lock(g_lock);
    Display() = std::move(display);
}

}  // namespace platform
