#include "tariff/DataFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tariff {
namespace {

constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kTempUnique = 6;  // the XXXXXX of mkstemp
// A temporary younger than this may belong to a write that has created it
// but not yet locked it.
constexpr std::time_t kFreshSeconds = 10;

bool IsTemporaryOf(const std::string& name, const std::string& target)
{
    if (name.size() != target.size() + kTempSuffix.size() + kTempUnique || name.compare(0, target.size(), target) != 0 ||
        name.compare(target.size(), kTempSuffix.size(), kTempSuffix) != 0)
        return false;
    for (std::size_t i = name.size() - kTempUnique; i < name.size(); ++i) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

}  // namespace

bool ReadWholeFile(const std::filesystem::path& file, std::string& bytes, std::string& error)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    // Into a buffer of the file's size, read in place: no piece is copied
    // twice and no larger buffer is held beside a smaller one while it grows.
    struct stat info {};
    std::size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
    std::string data;
    data.resize(expected + 1);  // one more, so the end shows without a further read
    std::size_t got = 0;
    for (;;) {
        if (got == data.size())
            data.resize(data.size() * 2 + 65536);  // the file grew while it was read
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = file.string() + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    bytes.swap(data);
    return true;
}

bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error)
{
    std::string temp = file.string() + ".tmpXXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    // Held until the close: a start that cleans up leaves a live write alone.
    ::flock(fd, LOCK_EX);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        savedErrno = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = file.string() + ": " + std::strerror(savedErrno);
    }
    return ok;
}

int RemoveStaleTemporaries(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string target = file.filename().string();
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsTemporaryOf(name, target))
            continue;
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st {};
        const bool stale = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kFreshSeconds &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale && ::unlink(entry.path().c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

}  // namespace tariff
