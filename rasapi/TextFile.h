#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The small file toolkit of the RAS stand-in: the INI-like files of the
// machine (phone book, credentials, network, devices), written whole, and a
// lock that several processes share.
namespace rasapi {

std::string Trim(const std::string& s);
std::string Lower(std::string s);
bool IEquals(const std::string& a, const std::string& b);
std::vector<std::string> Split(const std::string& s, char sep);
// Locale-independent unsigned numbers; nullopt for anything but digits.
std::optional<uint32_t> ParseNumber(const std::string& s);
std::string DigitsOf(const std::string& s);
// Copies a fixed-size field of a Windows structure, which may lack its NUL.
std::string FromField(const char* field, size_t size);
void ToField(char* field, size_t size, const std::string& value);

// Values keep control characters and edge blanks through "\n", "\\", "\xHH".
std::string EscapeValue(const std::string& value);
std::string UnescapeValue(const std::string& text);

struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;

    const std::string* find(const std::string& key) const;  // keys compare without case
    std::string get(const std::string& key, const std::string& fallback = {}) const;
    void set(const std::string& key, const std::string& value);
};

// "[section]" lines, "key=value" lines, "#" or ";" comment lines.
struct IniFile {
    std::vector<IniSection> sections;

    static IniFile Parse(const std::string& text);
    std::string format() const;
    IniSection* find(const std::string& name);  // names compare without case
    const IniSection* find(const std::string& name) const;
};

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);
// Temporary file beside it, then rename, so readers see the old or the new file.
bool WriteWholeFile(const std::filesystem::path& file, const std::string& bytes, unsigned mode = 0600);
// One write with O_APPEND, so concurrent writers never interleave a line.
bool AppendLine(const std::filesystem::path& file, const std::string& line);

// An exclusive flock on a lock file, held for the object's life.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& file);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace rasapi
