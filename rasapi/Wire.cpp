#include "rasapi/Wire.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Env.h"
#include "platform/LocalSocket.h"

namespace rasapi::wire {
namespace {

constexpr uint32_t kMaxFrame = 1 << 20;

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

bool ReadAll(int fd, char* data, size_t size, Deadline deadline)
{
    while (size > 0) {
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline -
                                                                              std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd pfd{fd, POLLIN, 0};
            int r = ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
        }
        ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void PutU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

}  // namespace

bool WriteFrame(int fd, const Frame& frame)
{
    std::string bytes;
    PutU32(bytes, static_cast<uint32_t>(frame.size()));
    for (const std::string& s : frame) {
        PutU32(bytes, static_cast<uint32_t>(s.size()));
        bytes += s;
    }
    uint32_t total = static_cast<uint32_t>(bytes.size());
    std::string message;
    PutU32(message, total);
    message += bytes;
    return WriteAll(fd, message.data(), message.size());
}

namespace {

std::optional<Frame> ReadFrameBy(int fd, Deadline deadline)
{
    uint32_t total = 0;
    if (!ReadAll(fd, reinterpret_cast<char*>(&total), sizeof total, deadline) || total > kMaxFrame || total < 4)
        return std::nullopt;
    std::string bytes(total, '\0');
    if (!ReadAll(fd, bytes.data(), total, deadline))
        return std::nullopt;
    size_t pos = 0;
    auto take = [&](uint32_t& v) {
        if (pos + 4 > bytes.size())
            return false;
        std::memcpy(&v, bytes.data() + pos, 4);
        pos += 4;
        return true;
    };
    // Every frame starts with its command: one without is no frame of ours,
    // and whoever reads on past it would read a command that is not there.
    uint32_t count = 0;
    if (!take(count) || count == 0 || count > total)
        return std::nullopt;
    Frame frame;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len = 0;
        if (!take(len) || pos + len > bytes.size())
            return std::nullopt;
        frame.emplace_back(bytes.data() + pos, len);
        pos += len;
    }
    return frame;
}

}  // namespace

std::optional<Frame> ReadFrame(int fd) { return ReadFrameBy(fd, std::nullopt); }

std::optional<Frame> ReadFrame(int fd, std::chrono::steady_clock::duration within)
{
    return ReadFrameBy(fd, std::chrono::steady_clock::now() + within);
}

std::string Num(uint64_t value) { return std::to_string(value); }

uint32_t ToNum(const std::string& text)
{
    uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && ptr == text.data() + text.size() ? v : 0;
}

std::filesystem::path SocketPath()
{
    std::error_code ec;
    std::filesystem::path root = std::filesystem::weakly_canonical(platform::PlatformRoot(), ec);
    // FNV-1a of the root: one manager per machine, a short name for sun_path.
    uint64_t hash = 1469598103934665603ull;
    for (char c : root.string()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "rasman-%016llx.sock", static_cast<unsigned long long>(hash));
    std::filesystem::path path = platform::XdgRuntimeDir() / name;
    if (path.string().size() < sizeof(sockaddr_un::sun_path))
        return path;
    // A runtime folder too deep for a socket name: a private folder of ours in /tmp.
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec) / ("rasman-" + std::to_string(::getuid()));
    ::mkdir(folder.c_str(), 0700);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return path;  // not ours: the caller finds the name too long and gives up
    return folder / name;
}

bool PeerIsOurUser(int fd, pid_t* peerPid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
        return false;
    if (peerPid)
        *peerPid = cred.pid;
    return true;
}

int Connect(const std::filesystem::path& socketPath)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (platform::ConnectSocket(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsOurUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace rasapi::wire
