/*
 * Parses INI text into an ordered list of sections, each an ordered list of entries, and answers
 * lookups, edits and saves from that list. Comments and lines without '=' are kept as entries
 * without a value, which lookups pass over and toText writes back, so an edit does not lose them.
 * Lookups go through sectionIndex and findEntry, which stop at the first match. The profile
 * functions at the end load the file anew on each call; the two that write hold g_writeLock from
 * the read to the save.
 */
#include "platform/Ini.h"

#include <cstdint>
#include <mutex>

#include "platform/Folders.h"
#include "platform/Text.h"

namespace platform {
namespace {

std::string_view TrimRightBlanks(std::string_view s)
{
    size_t e = s.find_last_not_of(" \t");
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string CutTo(std::string_view text, size_t bufferSize)
{
    // The size counts a terminator, so 5 leaves four bytes. Zero is handled first because 0 - 1
    // would wrap to the largest size and cut nothing.
    if (bufferSize == 0)
        return {};
    return std::string(text.substr(0, bufferSize - 1));
}

// What RtlUnicodeStringToInteger does with base 0, as the system's integer
// reader uses it: overflow wraps like the 32-bit unsigned it computes in.
int ParseProfileInt(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    unsigned base = 10;
    // A prefix needs a character after the zero, so a lone "0" stays decimal. "0x1F" gives 31,
    // while "010" gives 10, as a leading zero alone does not mean octal.
    if (i + 1 < s.size() && s[i] == '0') {
        char p = s[i + 1];
        base = (p == 'x' || p == 'X') ? 16 : (p == 'o' || p == 'O') ? 8 : (p == 'b' || p == 'B') ? 2 : 10;
        if (base != 10)
            i += 2;
    }
    uint32_t value = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        // 99 is above every base, so any other character ends the number, as does a digit too
        // large for the base: "12abc" gives 12.
        unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                         : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                : 99;
        if (digit >= base)
            break;
        // Unsigned arithmetic makes the wrap well defined: "4294967297" gives 1.
        value = value * base + digit;
    }
    return static_cast<int>(negative ? 0u - value : value);
}

// The explicit length 3 is needed to include the NUL, at which a plain literal would end.
bool StorableInLine(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == s.npos; }

// Orders the read-change-write cycles of this process's threads. Without it two writers could
// start from the same old text, and the later save would drop the other's change.
std::mutex g_writeLock;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

IniFile IniFile::FromBuffer(std::string_view bytes)
{
    IniFile ini;
    // Left in place, the mark would hide a '[' at the start of the first line, and that heading
    // would be read as a plain entry.
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    // Lines before the first section belong to a nameless one, which no
    // lookup of a named section sees. It stays first even when empty, so
    // that a section headed "[]" further on keeps its header when saved.
    ini.m_sections.push_back({});
    size_t pos = 0;
    // At pos == size the loop runs once more on an empty line, which is skipped; pos then becomes
    // size + 1 and ends it. The gap between CR and LF is likewise an empty line.
    while (pos <= bytes.size()) {
        // A NUL ends a line too: the Windows reader sees C strings, and a
        // wrongly deciphered file is full of them.
        size_t end = bytes.find_first_of(std::string_view("\r\n\0", 3), pos);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string_view line = TrimBlanks(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty())
            continue;
        if (line.front() == '[') {
            // The last ']' closes the name, so "[a]b]" is named "a]b" and anything after that
            // bracket is dropped. Without one the rest of the line is the name.
            size_t close = line.rfind(']');
            std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            ini.m_sections.push_back({std::string(TrimBlanks(name)), {}});
            continue;
        }
        Entry entry;
        // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c". A comment is kept
        // whole even if it contains '='.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || line.front() == ';') {
            entry.name = std::string(line);
        } else {
            entry.name = std::string(TrimBlanks(line.substr(0, eq)));
            entry.value = std::string(TrimBlanks(line.substr(eq + 1)));
        }
        ini.m_sections.back().entries.push_back(std::move(entry));
    }
    return ini;
}

IniFile IniFile::FromFile(const std::filesystem::path& file)
{
    std::optional<std::string> bytes = ReadWholeFile(file);
    return bytes ? FromBuffer(*bytes) : IniFile();
}

size_t IniFile::sectionIndex(std::string_view name) const
{
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (EqualsNoCase(m_sections[i].name, name))
            return i;
    }
    return kNone;
}

const IniFile::Entry* IniFile::findEntry(std::string_view section, std::string_view key) const
{
    size_t index = sectionIndex(section);
    if (index == kNone)
        return nullptr;
    // Entries without a value are passed over, so a bare line "Port" does not hide a later
    // "Port=1". A second section of the same name is not searched, even when the key is missing
    // here.
    for (const Entry& e : m_sections[index].entries) {
        if (e.value && EqualsNoCase(e.name, key))
            return &e;
    }
    return nullptr;
}

std::string IniFile::getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                               size_t bufferSize) const
{
    const Entry* e = findEntry(section, key);
    if (!e)
        return CutTo(TrimRightBlanks(defaultValue), bufferSize);
    std::string_view value = *e->value;
    // A lone quote is shorter than 2 and stays. Only the outer pair goes, and only here: entries()
    // returns the value with its quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return CutTo(value, bufferSize);
}

int IniFile::getInt(std::string_view section, std::string_view key, int defaultValue) const
{
    std::string value = getString(section, key, "");
    // Quotes are already gone here, so a value of "12" in quotes gives 12 and an empty pair of
    // quotes gives the default.
    return value.empty() ? defaultValue : ParseProfileInt(value);
}

bool IniFile::hasSection(std::string_view section) const { return sectionIndex(section) != kNone; }

bool IniFile::hasKey(std::string_view section, std::string_view key) const
{
    return findEntry(section, key) != nullptr;
}

std::vector<std::string> IniFile::sectionNames() const
{
    std::vector<std::string> names;
    for (const Section& s : m_sections) {
        if (!s.name.empty())
            names.push_back(s.name);
    }
    return names;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const
{
    std::vector<std::string> names;
    // Built on entries(), so comments and bare lines are left out and a repeated key is listed
    // each time it occurs.
    for (const auto& [name, value] : entries(section))
        names.push_back(name);
    return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> result;
    if (size_t index = sectionIndex(section); index != kNone) {
        for (const Entry& e : m_sections[index].entries) {
            if (e.value)
                result.emplace_back(e.name, *e.value);
        }
    }
    return result;
}

bool IniFile::setString(std::string_view section, std::string_view key, std::string_view value)
{
    // Blanks around names would be lost on reading anyway.
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    // Each refused form would read back as something else: '=' would split the key early, a
    // leading '[' would make it a heading, a leading ';' a comment. The empty test comes first
    // because front() needs a character.
    if (section.empty() || key.empty() || !StorableInLine(section) || !StorableInLine(key) ||
        !StorableInLine(value) || section.find(']') != section.npos || key.find('=') != key.npos ||
        key.front() == '[' || key.front() == ';')
        return false;
    size_t index = sectionIndex(section);
    if (index == kNone) {
        m_sections.push_back({std::string(section), {}});
        index = m_sections.size() - 1;
    }
    // Taken only after the possible push_back, which may move the sections in memory.
    Section* s = &m_sections[index];
    for (Entry& e : s->entries) {
        if (e.value && EqualsNoCase(e.name, key)) {
            // The entry keeps its place and the spelling of its name. With duplicate keys this is
            // the first one, the same that findEntry returns.
            e.value = std::string(value);
            return true;
        }
    }
    s->entries.push_back({std::string(key), std::string(value)});
    return true;
}

bool IniFile::removeKey(std::string_view section, std::string_view key)
{
    size_t index = sectionIndex(section);
    if (index == kNone)
        return false;
    auto& list = m_sections[index].entries;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->value && EqualsNoCase(it->name, key)) {
            // The erase invalidates the iterator, so the loop must end here. Only the first match
            // goes; a later equal key is then the one lookups find.
            list.erase(it);
            return true;
        }
    }
    return false;
}

bool IniFile::removeSection(std::string_view section)
{
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        // Nameless sections are not removable, which keeps the leading one first, where toText
        // expects it.
        if (!it->name.empty() && EqualsNoCase(it->name, section)) {
            m_sections.erase(it);
            return true;
        }
    }
    return false;
}

std::string IniFile::toText() const
{
    std::string text;
    for (const Section& s : m_sections) {
        // Nothing is written before the first text, so an empty leading section adds no blank
        // line.
        if (!text.empty())
            text += "\r\n";
        // Only the leading nameless section goes without a header; without
        // "[]" the keys of a section of that name would join the one above.
        if (!s.name.empty() || &s != &m_sections.front())
            text += "[" + s.name + "]\r\n";
        for (const Entry& e : s.entries)
            text += e.value ? e.name + "=" + *e.value + "\r\n" : e.name + "\r\n";
    }
    // A mark that was inside the text when it was read would be dropped at
    // the start of the file and its line read anew (a section name, say).
    if (text.starts_with(kByteOrderMark))
        text.insert(0, "\r\n");
    return text;
}

bool IniFile::save(const std::filesystem::path& file) const { return WriteFileAtomically(file, toText(), 0600); }

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    size_t bufferSize, const std::filesystem::path& file)
{
    return IniFile::FromFile(file).getString(section, key, defaultValue, bufferSize);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& file)
{
    return IniFile::FromFile(file).getInt(section, key, defaultValue);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::optional<std::string_view> value, const std::filesystem::path& file)
{
    std::lock_guard lock(g_writeLock);
    IniFile ini = IniFile::FromFile(file);
    if (value) {
        // A refused name or value returns before the save, leaving the file untouched.
        if (!ini.setString(section, key, *value))
            return false;
    } else if (!ini.removeKey(section, key)) {
        return true;  // nothing to delete is not a failure, as on Windows
    }
    return ini.save(file);
}

bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& file)
{
    std::lock_guard lock(g_writeLock);
    IniFile ini = IniFile::FromFile(file);
    // With nothing removed the file is not rewritten, nor created when missing.
    if (!ini.removeSection(section))
        return true;
    return ini.save(file);
}

}  // namespace platform
