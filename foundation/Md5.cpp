#include "foundation/Md5.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include <openssl/evp.h>

Md5Context::Md5Context() : m_ctx(EVP_MD_CTX_new()) { Md5Init(*this); }

Md5Context::~Md5Context() { EVP_MD_CTX_free(m_ctx); }

void Md5Init(Md5Context& context) { EVP_DigestInit_ex(context.Get(), EVP_md5(), nullptr); }

void Md5Update(Md5Context& context, const void* bytes, size_t length)
{
    EVP_DigestUpdate(context.Get(), bytes, length);
}

void Md5Final(Md5Context& context, unsigned char digest[kMd5Size])
{
    unsigned int len = 0;
    EVP_DigestFinal_ex(context.Get(), digest, &len);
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
