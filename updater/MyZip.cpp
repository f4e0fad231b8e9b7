#include "updater/MyZip.h"

#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "foundation/Md5.h"
#include "platform/Folders.h"
#include "updater/UpdaterLog.h"

namespace {

constexpr size_t kPiece = 16384;

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool IsGzip(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// Inflates every gzip member in turn, as gzread does with concatenated files.
// tooLarge tells a stream that went on beyond the limit.
bool Inflate(std::string_view input, int out, uint64_t limit, bool& tooLarge)
{
    uint64_t total = 0;
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    unsigned char piece[kPiece];
    bool ok = true;
    for (;;) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof piece - stream.avail_out;
        total += produced;
        if (total > limit) {
            tooLarge = true;
            ok = false;
            break;
        }
        if (produced > 0 && !WriteAll(out, piece, produced)) {
            LogLine(LOG_ERR, "failed fwrite");
            ok = false;
            break;
        }
        if (rc == Z_STREAM_END) {
            // Another member may follow; trailing bytes that are not one end the data.
            const std::string_view rest(reinterpret_cast<const char*>(stream.next_in), stream.avail_in);
            if (!IsGzip(rest))
                break;
            inflateReset(&stream);
            continue;
        }
        if (rc != Z_OK || (stream.avail_in == 0 && produced == 0)) {
            ok = false;  // damaged, or the input ended before the stream did
            break;
        }
    }
    inflateEnd(&stream);
    return ok;
}

}  // namespace

bool CMyZip::Uncompress(const std::filesystem::path& gzipFile, const std::filesystem::path& plainFile)
{
    std::optional<std::string> bytes = platform::ReadWholeFile(gzipFile);
    if (!bytes) {
        LogLine(LOG_ERR, "file_uncompress: can't gzopen %s for reading", gzipFile.c_str());
        return false;
    }
    return UncompressBytes(*bytes, plainFile, gzipFile.string());
}

bool CMyZip::UncompressBytes(std::string_view gzipBytes, const std::filesystem::path& plainFile,
                             const std::string& sourceName)
{
    const int out = ::open(plainFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        LogLine(LOG_ERR, "file_uncompress: can't gzopen %s for writing", plainFile.c_str());
        return false;
    }
    bool ok;
    bool tooLarge = false;
    if (IsGzip(gzipBytes)) {
        ok = Inflate(gzipBytes, out, m_maxPlainBytes, tooLarge);
    } else {
        ok = WriteAll(out, reinterpret_cast<const unsigned char*>(gzipBytes.data()), gzipBytes.size());
        if (!ok)
            LogLine(LOG_ERR, "failed fwrite");
    }
    if (::close(out) != 0)
        ok = false;
    if (tooLarge) {
        LogLine(LOG_ERR, "file_uncompress: %s unpacks to more than %llu bytes", sourceName.c_str(),
                static_cast<unsigned long long>(m_maxPlainBytes));
        std::error_code ec;
        std::filesystem::remove(plainFile, ec);
    }
    if (!ok)
        LogLine(LOG_ERR, "file_uncompress: %s could not be unpacked", sourceName.c_str());
    return ok;
}

bool CMyZip::UncompressChecked(const std::filesystem::path& gzipFile, const std::string& md5,
                               const std::filesystem::path& plainFile)
{
    std::optional<std::string> bytes = platform::ReadWholeFile(gzipFile);
    if (!bytes) {
        LogLine(LOG_ERR, "file_uncompress: can't gzopen %s for reading", gzipFile.c_str());
        return false;
    }
    if (UpdaterMd5Text(*bytes) != md5) {
        LogLine(LOG_ERR, "%s: Result: ungültiger Hash", gzipFile.c_str());
        return false;
    }
    return UncompressBytes(*bytes, plainFile, gzipFile.string());
}

std::string UpdaterMd5Text(std::string_view bytes)
{
    Md5Context context;
    Md5Init(context);
    Md5Update(context, bytes.data(), bytes.size());
    unsigned char digest[kMd5Size];
    Md5Final(context, digest);
    std::string text;
    for (unsigned char byte : digest) {
        char part[3];
        std::snprintf(part, sizeof part, "%x", byte);
        text += part;
    }
    return text;
}
