#include "updater/Download.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <strings.h>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/Settings.h"
#include "platform/Internet.h"
#include "updater/MyZip.h"

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kMaxMessage = 254;
// Nothing larger could be unpacked and installed; a server that sends more
// would only fill the disk.
constexpr uint64_t kMaxDownloadBytes = CMyZip::kMaxPlainBytes;
constexpr const char* kTooLarge = "Remotefile ist zu groß.";

std::string Cut(std::string text)
{
    if (text.size() > kMaxMessage)
        text.resize(kMaxMessage);
    return text.empty() ? std::string("Unbekannter Fehler") : text;
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string DownloadFile(const std::string& url, const std::filesystem::path& localPath,
                         const std::atomic<bool>* running)
{
    std::string request = url;
    if (strncasecmp(request.c_str(), "http://", 7) == 0)
        request = "http://" + request.substr(7);
    request = ForceHttps(request);

    platform::InternetOptions options;
    // Only https: anything else is refused before a byte is sent.
    options.secure = true;
    options.systemProxy = true;
    options.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
    if (running)
        options.cancelled = [running] { return !running->load(); };

    platform::InternetFile file;
    if (!file.Open(request, options))
        return Cut(file.Error());
    if (file.Length() > static_cast<int64_t>(kMaxDownloadBytes)) {
        file.Close();
        return kTooLarge;
    }

    const int fd = ::open(localPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        file.Close();
        return "Datei konnte nicht geschrieben werden!";
    }
    std::string result = "YES";
    char block[kBlock];
    uint64_t total = 0;
    for (;;) {
        const int64_t n = file.Read(block, sizeof block);
        if (n == 0)
            break;
        if (n < 0) {
            result = Cut(file.Error());
            break;
        }
        total += static_cast<uint64_t>(n);
        if (total > kMaxDownloadBytes) {
            result = kTooLarge;
            break;
        }
        if (!WriteAll(fd, block, static_cast<size_t>(n))) {
            result = "Datei konnte nicht geschrieben werden!";
            break;
        }
    }
    if (::close(fd) != 0 && result == "YES")
        result = "Datei konnte nicht geschrieben werden!";
    const int status = file.Status();
    file.Close();
    if (result == "YES" && status > 399) {
        char text[80];
        std::snprintf(text, sizeof text, "Remotefile konnte nicht geöffnet werden. Fehler %d.", status);
        result = text;
    }
    return result;
}
