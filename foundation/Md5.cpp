#include "foundation/Md5.h"

#include <cstdio>
#include <fstream>
#include <vector>

// The library's plain MD5 functions, not its EVP interface: the first EVP
// digest of a process reads the library's configuration and sets up its
// providers, some milliseconds and megabytes at every start for a digest
// the configuration of the program needs at once.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

struct Md5Context::State {
    MD5_CTX md5;
};

Md5Context::Md5Context() : m_state(std::make_unique<State>()) { Md5Init(*this); }

Md5Context::~Md5Context() = default;

void Md5Init(Md5Context& context) { MD5_Init(&context.Get().md5); }

void Md5Update(Md5Context& context, const void* bytes, size_t length)
{
    MD5_Update(&context.Get().md5, bytes, length);
}

void Md5Final(Md5Context& context, unsigned char digest[kMd5Size])
{
    MD5_Final(digest, &context.Get().md5);
}

void Md5OfString(unsigned char digest[kMd5Size], std::string_view text)
{
    Md5Context context;
    Md5Update(context, text.data(), text.size());
    const char terminator = '\0';
    Md5Update(context, &terminator, 1);
    Md5Final(context, digest);
}

namespace {

std::string Hex(const unsigned char* bytes, size_t length, const char* format)
{
    std::string out;
    out.reserve(length * 2);
    char pair[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, format, bytes[i]);
        out += pair;
    }
    return out;
}

}  // namespace

std::string Md5HexString(const unsigned char* bytes, size_t length) { return Hex(bytes, length, "%.2x"); }

std::string Md5UpperHex(std::string_view bytes)
{
    Md5Context context;
    Md5Update(context, bytes.data(), bytes.size());
    unsigned char digest[kMd5Size];
    Md5Final(context, digest);
    return Hex(digest, kMd5Size, "%.2X");
}

bool CheckFileMd5(const std::filesystem::path& file, std::string_view expected)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    Md5Context context;
    std::vector<char> buffer(64 * 1024);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        Md5Update(context, buffer.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad())
        return false;
    unsigned char digest[kMd5Size];
    Md5Final(context, digest);
    return Md5HexString(digest, kMd5Size) == expected;
}
