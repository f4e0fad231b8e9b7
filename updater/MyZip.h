#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Unpacking of the gzip-compressed modules of the update server (zlib).
class CMyZip {
public:
    // No module comes near this unpacked (a debug build of the dialer is
    // some hundred megabytes); a stream that unpacks beyond the limit is a
    // bomb that would fill the disk, and fails (its output removed).
    static constexpr uint64_t kMaxPlainBytes = uint64_t{1} << 30;

    explicit CMyZip(uint64_t maxPlainBytes = kMaxPlainBytes) : m_maxPlainBytes(maxPlainBytes) {}
    virtual ~CMyZip() = default;

    // Unpacks the gzip file into the plain file (created or truncated). Data
    // that is not gzip is copied as it is, as zlib's gzip reader does; a
    // truncated or damaged stream fails. Every failure is logged.
    bool Uncompress(const std::filesystem::path& gzipFile, const std::filesystem::path& plainFile);
    // The same from bytes already in memory: the install worker unpacks the
    // very bytes whose digest it checked, never the file a second time.
    bool UncompressBytes(std::string_view gzipBytes, const std::filesystem::path& plainFile,
                         const std::string& sourceName);
    // Reads the downloaded module once, checks those bytes against the
    // version file's digest text (UpdaterMd5Text, compared exactly) and
    // unpacks the same bytes; a file changed after its check can never be
    // installed. False, logged, on a wrong digest or any unpacking failure.
    bool UncompressChecked(const std::filesystem::path& gzipFile, const std::string& md5,
                           const std::filesystem::path& plainFile);

private:
    uint64_t m_maxPlainBytes;
};

// The updater's digest text of a module: the 16 MD5 bytes each written with
// "%x", lower case without leading zeros, so 16 to 32 digits. The version
// file carries this form.
std::string UpdaterMd5Text(std::string_view bytes);
