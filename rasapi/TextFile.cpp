#include "rasapi/TextFile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rasapi {

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool IEquals(const std::string& a, const std::string& b) { return a.size() == b.size() && Lower(a) == Lower(b); }

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos)
            return parts;
        start = pos + 1;
    }
}

std::optional<uint32_t> ParseNumber(const std::string& text)
{
    std::string s = Trim(text);
    if (s.empty())
        return std::nullopt;
    int base = 10;
    const char* begin = s.data();
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        begin += 2;
    }
    uint32_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, s.data() + s.size(), value, base);
    if (ec != std::errc() || ptr != s.data() + s.size())
        return std::nullopt;
    return value;
}

std::string DigitsOf(const std::string& s)
{
    std::string digits;
    for (char c : s) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    return digits;
}

std::string FromField(const char* field, size_t size)
{
    size_t n = strnlen(field, size);
    if (n == size)
        n = size - 1;  // a field without its NUL keeps what fits with one
    return std::string(field, n);
}

void ToField(char* field, size_t size, const std::string& value)
{
    size_t n = std::min(value.size(), size - 1);
    std::memcpy(field, value.data(), n);
    std::memset(field + n, 0, size - n);
}

std::string EscapeValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == value.size());
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c < 0x20 || c == 0x7f || edgeBlank) {
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string UnescapeValue(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        char n = text[++i];
        if (n == 'n')
            out += '\n';
        else if (n == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += n;
    }
    return out;
}

const std::string* IniSection::find(const std::string& key) const
{
    for (const auto& [k, v] : values) {
        if (IEquals(k, key))
            return &v;
    }
    return nullptr;
}

std::string IniSection::get(const std::string& key, const std::string& fallback) const
{
    const std::string* v = find(key);
    return v ? *v : fallback;
}

void IniSection::set(const std::string& key, const std::string& value)
{
    for (auto& [k, v] : values) {
        if (IEquals(k, key)) {
            v = value;
            return;
        }
    }
    values.emplace_back(key, value);
}

IniFile IniFile::Parse(const std::string& text)
{
    IniFile ini;
    IniSection* current = nullptr;
    for (const std::string& raw : Split(text, '\n')) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            ini.sections.push_back({line.substr(1, line.size() - 2), {}});
            current = &ini.sections.back();
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || !current)
            continue;
        current->values.emplace_back(Trim(line.substr(0, eq)), UnescapeValue(Trim(line.substr(eq + 1))));
    }
    return ini;
}

std::string IniFile::format() const
{
    std::string out;
    for (const IniSection& s : sections) {
        if (!out.empty())
            out += "\n";
        out += "[" + s.name + "]\n";
        for (const auto& [k, v] : s.values)
            out += k + "=" + EscapeValue(v) + "\n";
    }
    return out;
}

IniSection* IniFile::find(const std::string& name)
{
    for (IniSection& s : sections) {
        if (IEquals(s.name, name))
            return &s;
    }
    return nullptr;
}

const IniSection* IniFile::find(const std::string& name) const
{
    return const_cast<IniFile*>(this)->find(name);
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[8192];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool WriteWholeFile(const std::filesystem::path& file, const std::string& bytes, unsigned mode)
{
    // The dialer saves its own entry at every start: a file that already
    // holds these bytes with this mode stays as it is, without the write and
    // the wait for the disk.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) == mode &&
        static_cast<size_t>(st.st_size) == bytes.size()) {
        std::optional<std::string> current = ReadWholeFile(file);
        if (current && *current == bytes)
            return true;
    }
    std::filesystem::path tmp = file;
    tmp += ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    bool ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool AppendLine(const std::filesystem::path& file, const std::string& line)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string bytes = line + "\n";
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

FileLock::FileLock(const std::filesystem::path& file)
{
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0) {
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

}  // namespace rasapi
