#pragma once

#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// An INI text read the way the Windows private-profile functions read it:
// sections and keys compared without regard to ASCII case, the first of
// several equal sections or keys wins, names and values trimmed of blanks,
// one pair of matching quotes around a value dropped, lines starting with ';'
// are comments. The text is taken as bytes and never fails to parse: a
// wrongly deciphered file simply holds no keys, so every read gives its default.
class IniFile {
public:
    static constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();

    IniFile() = default;
    static IniFile FromBuffer(std::string_view bytes);
    // A missing or unreadable file reads as an empty one.
    static IniFile FromFile(const std::filesystem::path& file);

    // The value, or the default (trailing blanks removed) when the section or
    // key is missing. bufferSize is the caller's buffer with its terminator,
    // so the text is cut to bufferSize - 1 bytes.
    std::string getString(std::string_view section, std::string_view key, std::string_view defaultValue,
                          size_t bufferSize = kUnlimited) const;
    // Leading white space, a sign, then decimal digits (or 0x/0o/0b and the
    // digits of that base) up to the first other character; no digits give 0.
    // The default only when the key is missing or its value is empty.
    int getInt(std::string_view section, std::string_view key, int defaultValue) const;

    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> sectionNames() const;
    std::vector<std::string> keyNames(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // false for a name or value that cannot be stored in one line
    // (a line break or NUL, '=' in a key, ']' in a section name).
    bool setString(std::string_view section, std::string_view key, std::string_view value);
    bool removeKey(std::string_view section, std::string_view key);
    bool removeSection(std::string_view section);

    // The text as Windows writes it: CRLF lines, a blank line between sections.
    std::string toText() const;
    // Written whole (temporary file and rename); a new file gets mode 0600.
    bool save(const std::filesystem::path& file) const;

private:
    struct Entry {
        std::string name;
        std::optional<std::string> value;  // none for a line without '=' (comments among them)
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    size_t sectionIndex(std::string_view name) const;  // kNone when missing
    const Entry* findEntry(std::string_view section, std::string_view key) const;

    std::vector<Section> m_sections;
};

// The Windows calls. Each reads the file anew; a write reads, changes and
// writes the whole file.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    size_t bufferSize, const std::filesystem::path& file);
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& file);
// value none deletes the key.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::optional<std::string_view> value, const std::filesystem::path& file);
bool DeletePrivateProfileSection(std::string_view section, const std::filesystem::path& file);

}  // namespace platform
