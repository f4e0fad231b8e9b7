#include "brindlcomm/SerialMFC.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "brindlcomm/CommTrace.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/WinError.h"

namespace brindlcomm {
bool SetArbitrarySpeed(int fd, int baudRate);
}

namespace {

constexpr platform::LONG kGenFailure = 31;
// How often the watcher looks at the port, in real milliseconds.
constexpr int kWatchPeriodMs = 20;

platform::LONG FromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return platform::ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return platform::ERROR_ACCESS_DENIED;
    case EBUSY:
        return platform::ERROR_BUSY;
    default:
        return kGenFailure;
    }
}

speed_t SpeedConstant(int baudRate)
{
    switch (baudRate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

int ModemLines(int fd)
{
    int lines = 0;
    return ioctl(fd, TIOCMGET, &lines) == 0 ? lines : 0;
}

}  // namespace

// CSerial -------------------------------------------------------------------

CSerial::~CSerial()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string CSerial::DevicePath(const char* device)
{
    const std::string name = device ? device : "";
    static constexpr char kDevicePrefix[] = "\\\\.\\";
    if (name.rfind(kDevicePrefix, 0) == 0)
        return "/dev/" + name.substr(sizeof kDevicePrefix - 1);
    return name;
}

platform::LONG CSerial::Open(const char* device)
{
    if (m_fd >= 0)
        return platform::ERROR_BUSY;
    const std::string path = DevicePath(device);
    if (path.empty())
        return platform::ERROR_FILE_NOT_FOUND;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const platform::LONG error = FromErrno(errno);
        brindlcomm::Trace("Open %s: %s", path.c_str(), std::strerror(errno));
        return error;
    }
    if (!isatty(fd)) {
        ::close(fd);
        return platform::ERROR_FILE_NOT_FOUND;
    }
    // One opener at a time, as a COM port has: the exclusive mode keeps
    // other programs out, the lock also the machine's administrator.
    ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return platform::ERROR_BUSY;
    }
    m_fd = fd;
    brindlcomm::Trace("Open %s", path.c_str());
    return 0;
}

platform::LONG CSerial::Setup(int baudRate, EDataBits, EParity, EStopBits)
{
    if (m_fd < 0)
        return platform::ERROR_INVALID_HANDLE;
    termios settings{};
    if (tcgetattr(m_fd, &settings) != 0)
        return FromErrno(errno);
    cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    const speed_t speed = SpeedConstant(baudRate);
    if (speed) {
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
    }
    if (tcsetattr(m_fd, TCSANOW, &settings) != 0)
        return FromErrno(errno);
    if (!speed && !brindlcomm::SetArbitrarySpeed(m_fd, baudRate))
        return platform::ERROR_INVALID_PARAMETER;
    return 0;
}

platform::LONG CSerial::SetupHandshaking(EHandshake handshake)
{
    if (m_fd < 0)
        return platform::ERROR_INVALID_HANDLE;
    termios settings{};
    if (tcgetattr(m_fd, &settings) != 0)
        return FromErrno(errno);
    if (handshake == EHandshakeHardware)
        settings.c_cflag |= CRTSCTS;
    else
        settings.c_cflag &= ~CRTSCTS;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    return tcsetattr(m_fd, TCSANOW, &settings) == 0 ? 0 : FromErrno(errno);
}

platform::LONG CSerial::SetMask(platform::DWORD eventMask)
{
    if (m_fd < 0)
        return platform::ERROR_INVALID_HANDLE;
    m_eventMask = eventMask;
    return 0;
}

platform::LONG CSerial::Write(const char* text, platform::DWORD* written, platform::DWORD timeoutMs)
{
    return Write(text, text ? std::strlen(text) : 0, written, timeoutMs);
}

platform::LONG CSerial::Write(const void* data, size_t length, platform::DWORD* written, platform::DWORD timeoutMs)
{
    if (written)
        *written = 0;
    if (m_fd < 0)
        return platform::ERROR_INVALID_HANDLE;
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t done = 0;
    const uint64_t deadline = platform::clock::TickCount64() + timeoutMs;
    while (done < length) {
        const ssize_t n = ::write(m_fd, bytes + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return FromErrno(errno);
        const uint64_t now = platform::clock::TickCount64();
        if (now >= deadline)
            break;
        pollfd p{m_fd, POLLOUT, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
            platform::clock::ToRealMs(static_cast<uint32_t>(deadline - now)));
        ::poll(&p, 1, static_cast<int>(std::max<long long>(1, wait.count())));
    }
    if (written)
        *written = static_cast<platform::DWORD>(done);
    return done == length ? 0 : platform::ERROR_TIMEOUT;
}

platform::LONG CSerial::Read(void* buffer, size_t length, platform::DWORD* read, platform::DWORD)
{
    if (read)
        *read = 0;
    if (m_fd < 0)
        return platform::ERROR_INVALID_HANDLE;
    const ssize_t n = ::read(m_fd, buffer, length);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        // The far end of a pseudo-terminal has gone: nothing to read.
        if (errno == EIO)
            return 0;
        return FromErrno(errno);
    }
    if (read)
        *read = static_cast<platform::DWORD>(n);
    return 0;
}

platform::LONG CSerial::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        brindlcomm::Trace("Close");
    }
    return 0;
}

bool CSerial::GetCTS() { return m_fd >= 0 && (ModemLines(m_fd) & TIOCM_CTS); }
bool CSerial::GetDSR() { return m_fd >= 0 && (ModemLines(m_fd) & TIOCM_DSR); }
bool CSerial::GetRLSD() { return m_fd >= 0 && (ModemLines(m_fd) & TIOCM_CD); }
bool CSerial::GetRing() { return m_fd >= 0 && (ModemLines(m_fd) & TIOCM_RI); }

// CSerialWnd ----------------------------------------------------------------

const platform::UINT CSerialWnd::mg_nDefaultComMsg = platform::RegisterWindowMessage("CSerialWnd_DefaultComMsg");

CSerialWnd::~CSerialWnd() { Close(); }

platform::LONG CSerialWnd::Open(const char* device, platform::HWND wnd, platform::UINT msg)
{
    const platform::LONG result = CSerial::Open(device);
    if (result != 0)
        return result;
    m_hwnd = wnd;
    m_msg = msg;
    m_dataPending = false;
    m_running = true;
    m_watcher = std::thread([this] { Watch(); });
    return 0;
}

platform::LONG CSerialWnd::Read(void* buffer, size_t length, platform::DWORD* read, platform::DWORD timeoutMs)
{
    // Cleared before reading: what arrives from now on is reported anew.
    m_dataPending = false;
    return CSerial::Read(buffer, length, read, timeoutMs);
}

platform::LONG CSerialWnd::Close()
{
    m_running = false;
    if (m_watcher.joinable())
        m_watcher.join();
    return CSerial::Close();
}

void CSerialWnd::Watch()
{
    int lines = ModemLines(m_fd);
    bool hungUp = false;
    while (m_running) {
        // While the window has not read what was reported, only a hang-up
        // is of interest; looking for data again would only spin.
        pollfd p{m_fd, static_cast<short>(m_dataPending ? 0 : POLLIN), 0};
        const int ready = ::poll(&p, 1, kWatchPeriodMs);
        platform::DWORD events = 0;
        if (ready > 0 && (p.revents & POLLIN) && !m_dataPending.exchange(true))
            events |= EEventRecv;
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) {
            // The line has gone (the far end of a pseudo-terminal closed):
            // report it once, and do not spin on it.
            if (!hungUp)
                events |= EEventError;
            hungUp = true;
            ::usleep(kWatchPeriodMs * 1000);
        }
        const int now = ModemLines(m_fd);
        const int changed = now ^ lines;
        lines = now;
        if (changed & TIOCM_CTS)
            events |= EEventCTS;
        if (changed & TIOCM_DSR)
            events |= EEventDSR;
        if (changed & TIOCM_CD)
            events |= EEventRLSD;
        if ((changed & TIOCM_RI) && (now & TIOCM_RI))
            events |= EEventRing;
        // Data is always reported; the other events only when asked for.
        events &= m_eventMask.load() | EEventRecv;
        if (events)
            platform::PostMessage(m_hwnd, m_msg, events, 0);
    }
}
