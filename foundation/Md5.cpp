#include "foundation/Md5.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

// Our own MD5 rather than the crypto library's: the configuration needs the
// digest at every start, and the library would be loaded, relocated and
// initialised (some 1.5 MB resident) for these hundred lines.
namespace {

constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// floor(abs(sin(i + 1)) * 2^32), as the RFC lists them.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t RotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

void Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f = 0;
        int g = 0;
        switch (i / 16) {
        case 0: f = (b & c) | (~b & d); g = i; break;
        case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
        case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
        default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
        }
        const uint32_t next = d;
        d = c;
        c = b;
        b += RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

struct Md5Context::State {
    uint32_t digest[4];
    uint64_t length;  // bytes so far
    unsigned char pending[64];
};

Md5Context::Md5Context() : m_state(std::make_unique<State>()) { Md5Init(*this); }

Md5Context::~Md5Context() = default;

void Md5Init(Md5Context& context)
{
    Md5Context::State& s = context.Get();
    s.digest[0] = 0x67452301;
    s.digest[1] = 0xefcdab89;
    s.digest[2] = 0x98badcfe;
    s.digest[3] = 0x10325476;
    s.length = 0;
}

void Md5Update(Md5Context& context, const void* bytes, size_t length)
{
    Md5Context::State& s = context.Get();
    const auto* in = static_cast<const unsigned char*>(bytes);
    size_t used = static_cast<size_t>(s.length % 64);
    s.length += length;
    if (used > 0) {
        const size_t take = std::min(length, 64 - used);
        std::memcpy(s.pending + used, in, take);
        in += take;
        length -= take;
        if (used + take < 64)
            return;
        Transform(s.digest, s.pending);
    }
    for (; length >= 64; in += 64, length -= 64)
        Transform(s.digest, in);
    std::memcpy(s.pending, in, length);
}

void Md5Final(Md5Context& context, unsigned char digest[kMd5Size])
{
    Md5Context::State& s = context.Get();
    const uint64_t bits = s.length * 8;
    const size_t used = static_cast<size_t>(s.length % 64);
    unsigned char padding[72] = {0x80};
    const size_t padLength = (used < 56 ? 56 : 120) - used;
    for (int i = 0; i < 8; ++i)
        padding[padLength + i] = static_cast<unsigned char>(bits >> (8 * i));
    Md5Update(context, padding, padLength + 8);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k)
            digest[i * 4 + k] = static_cast<unsigned char>(s.digest[i] >> (8 * k));
    }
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
