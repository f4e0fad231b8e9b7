#include "foundation/Base64.h"

std::string Base64Encode(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t n = 0;
    for (; n + 3 <= bytes.size(); n += 3) {
        auto a = static_cast<unsigned char>(bytes[n]);
        auto b = static_cast<unsigned char>(bytes[n + 1]);
        auto c = static_cast<unsigned char>(bytes[n + 2]);
        out += kAlphabet[a >> 2];
        out += kAlphabet[((a & 0x03) << 4) | (b >> 4)];
        out += kAlphabet[((b & 0x0F) << 2) | (c >> 6)];
        out += kAlphabet[c & 0x3F];
    }
    size_t rest = bytes.size() - n;
    if (rest > 0) {
        auto a = static_cast<unsigned char>(bytes[n]);
        auto b = rest > 1 ? static_cast<unsigned char>(bytes[n + 1]) : 0;
        out += kAlphabet[a >> 2];
        out += kAlphabet[((a & 0x03) << 4) | (b >> 4)];
        out += rest > 1 ? kAlphabet[(b & 0x0F) << 2] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Encode(const unsigned char (&digest)[kMd5Size])
{
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), kMd5Size));
}
