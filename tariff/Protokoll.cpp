#include "tariff/Protokoll.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr mode_t kLogMode = 0600;

bool OpenAndClose(const std::string& path, int flags)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, kLogMode);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

}  // namespace

bool CProtokoll::Append(const std::string& text)
{
    if (m_filePath.empty())
        return false;
    int fd = ::open(m_filePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kLogMode);
    if (fd < 0)
        return false;
    ssize_t written;
    do {
        written = ::write(fd, text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    bool closed = ::close(fd) == 0;
    return closed && written == static_cast<ssize_t>(text.size());
}

bool CProtokoll::Read(char* buffer)
{
    int fd = ::open(m_filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = ::read(fd, buffer, 1);
    ::close(fd);
    return n == 1;
}

bool CProtokoll::Clear()
{
    return !m_filePath.empty() && OpenAndClose(m_filePath, O_WRONLY | O_CREAT | O_TRUNC);
}

bool CProtokoll::EnsureExists()
{
    return !m_filePath.empty() && OpenAndClose(m_filePath, O_WRONLY | O_CREAT);
}
