/*
 * Turns a target and its arguments into the text of a desktop entry and back again. On the way out
 * the argument text is split by Windows rules, each word is quoted for Exec, and the finished line
 * gets the file's own string escapes. ReadShortcut peels the layers off in the reverse order,
 * UnescapeValue first and SplitExec second, so a change to one side needs its counterpart on the
 * other. No state is kept between calls; the file on disk holds everything.
 */
#include "platform/Shortcut.h"

#include <cerrno>

#include <unistd.h>

#include "platform/Folders.h"
#include "platform/Ini.h"
#include "platform/Text.h"

namespace platform {
namespace {

constexpr const char* kGroup = "Desktop Entry";

// CommandLineToArgvW for the words after the program name.
std::vector<std::string> SplitWindowsArguments(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        // A run of backslashes is counted whole because its meaning depends on what follows.
        // Before a quote each pair gives one backslash and an odd one left over makes the quote
        // literal: three backslashes and a quote give n = 3, so one backslash and a quote.
        // Anywhere else, as in C:\dir, all of them are kept.
        if (c == '\\') {
            size_t n = 0;
            while (i < text.size() && text[i] == '\\') {
                ++n;
                ++i;
            }
            // After an even run the quote is left unread, so the next pass treats it as an opening
            // or closing quote.
            if (i < text.size() && text[i] == '"') {
                word.append(n / 2, '\\');
                if (n % 2) {
                    word += '"';
                    ++i;
                }
            } else {
                word.append(n, '\\');
            }
            inWord = true;
        } else if (c == '"') {
            // A doubled quote inside quotes stands for one quote and the quoting goes on: "a""b"
            // gives a"b.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                word += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            // Set although no character was added, so that "" comes out as an empty argument
            // instead of vanishing.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            ++i;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// One Exec word: quoted when it holds a reserved character, the four
// characters that stay special inside quotes escaped, '%' doubled.
std::string QuoteExecWord(const std::string& word)
{
    // An empty word needs quotes or it would disappear between the blanks of the Exec line. The
    // percent sign is not in the set because its doubling works with and without quotes: 50% $x
    // becomes "50%% \$x".
    bool needsQuotes = word.empty() || word.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
    std::string out = needsQuotes ? "\"" : "";
    for (char c : word) {
        if (c == '%')
            out += "%%";
        else if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\'))
            out += std::string("\\") + c;
        else
            out += c;
    }
    if (needsQuotes)
        out += '"';
    return out;
}

// The escapes of a string value of a desktop entry, applied after the Exec quoting.
std::string EscapeValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // A space at the start would be read as padding after the equals sign and lost, so it is
        // written as \s; later spaces can stand as they are.
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

std::string UnescapeValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept. An unknown escape
        // gives the character after the backslash.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Undoes QuoteExecWord in two passes: quotes and backslashes first, percent signs after the words
// are separated. Outside quotes a backslash is an ordinary character.
std::vector<std::string> SplitExec(const std::string& exec)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    // "%%" is a literal percent; field codes of foreign entries expand to nothing here.
    std::vector<std::string> result;
    for (const std::string& w : words) {
        std::string plain;
        for (size_t i = 0; i < w.size(); ++i) {
            // A percent sign that ends a word has no code letter after it and stays.
            if (w[i] == '%' && i + 1 < w.size()) {
                if (w[++i] == '%')
                    plain += '%';
            } else {
                plain += w[i];
            }
        }
        // A word that held just a field code, such as %U, is dropped, while one that was empty
        // from the start, written "", stays as an empty argument.
        if (!(plain.empty() && !w.empty()))
            result.push_back(plain);
    }
    return result;
}

}  // namespace

std::filesystem::path ShortcutFile(const std::filesystem::path& linkPath)
{
    std::filesystem::path file = linkPath;
    if (EqualsNoCase(file.extension().string(), ".lnk"))
        file.replace_extension(".desktop");
    return file;
}

bool CreateShortcut(const std::filesystem::path& target, const std::filesystem::path& linkPath,
                    const std::string& description, const std::string& arguments,
                    const std::filesystem::path& iconPath)
{
    if (target.empty() || linkPath.empty())
        return false;
    std::string exec = QuoteExecWord(target.string());
    for (const std::string& word : SplitWindowsArguments(arguments))
        exec += " " + QuoteExecWord(word);
    std::string name = description.empty() ? ShortcutFile(linkPath).stem().string() : description;

    std::string text = std::string("[") + kGroup + "]\n";
    text += "Type=Application\n";
    text += "Version=1.0\n";
    text += "Name=" + EscapeValue(name) + "\n";
    if (!description.empty())
        text += "Comment=" + EscapeValue(description) + "\n";
    // Both layers meet here: a target /opt/a$b is quoted to "/opt/a\$b", and EscapeValue then
    // doubles that backslash in the file.
    text += "Exec=" + EscapeValue(exec) + "\n";
    if (target.has_parent_path())
        text += "Path=" + EscapeValue(target.parent_path().string()) + "\n";
    if (!iconPath.empty())
        text += "Icon=" + EscapeValue(iconPath.string()) + "\n";
    return WriteFileAtomically(ShortcutFile(linkPath), text, 0644);
}

std::optional<Shortcut> ReadShortcut(const std::filesystem::path& linkPath)
{
    std::optional<std::string> bytes = ReadWholeFile(ShortcutFile(linkPath));
    if (!bytes)
        return std::nullopt;
    IniFile entry = IniFile::FromBuffer(*bytes);
    // Keys of a desktop entry are case-sensitive and its values keep their
    // quotes, so read the raw entries instead of the Windows lookups.
    std::optional<std::string> type;
    std::optional<std::string> exec;
    Shortcut shortcut;
    // Of repeated keys the first Type and Exec count, and for the others the first value that is
    // not empty.
    for (const auto& [key, raw] : entry.entries(kGroup)) {
        std::string value = UnescapeValue(raw);
        if (key == "Type" && !type)
            type = value;
        else if (key == "Exec" && !exec)
            exec = value;
        else if (key == "Comment" && shortcut.description.empty())
            shortcut.description = value;
        else if (key == "Path" && shortcut.workingFolder.empty())
            shortcut.workingFolder = value;
        else if (key == "Icon" && shortcut.icon.empty())
            shortcut.icon = value;
    }
    // An absent Type compares unequal to the text, so this also turns away entries without one.
    if (type != "Application" || !exec)
        return std::nullopt;
    std::vector<std::string> words = SplitExec(*exec);
    if (words.empty())
        return std::nullopt;
    shortcut.target = words.front();
    shortcut.arguments.assign(words.begin() + 1, words.end());
    return shortcut;
}

bool ShortcutExists(const std::filesystem::path& linkPath)
{
    // With the error code, a path that cannot be examined gives false instead of an exception.
    std::error_code ec;
    return std::filesystem::is_regular_file(ShortcutFile(linkPath), ec);
}

bool DeleteShortcut(const std::filesystem::path& linkPath)
{
    // A file that is already missing counts as deleted.
    return ::unlink(ShortcutFile(linkPath).c_str()) == 0 || errno == ENOENT;
}

}  // namespace platform
