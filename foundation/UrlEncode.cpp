#include "foundation/UrlEncode.h"

#include <cstdio>

namespace {

void AppendEscaped(std::string& out, unsigned char byte)
{
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    out += text;
}

bool IsUmlautByte(unsigned char b)
{
    switch (b) {
    case 0xE4: case 0xC4: case 0xF6: case 0xD6: case 0xFC: case 0xDC: case 0xDF: return true;
    default: return false;
    }
}

}  // namespace

std::string UrlEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        // UTF-8 of U+00C0..U+00FF is C3 followed by the Latin-1 byte minus 0x40.
        if (b == 0xC3 && i + 1 < text.size()) {
            auto latin = static_cast<unsigned char>(static_cast<unsigned char>(text[i + 1]) + 0x40);
            if (IsUmlautByte(latin)) {
                AppendEscaped(out, latin);
                ++i;
                continue;
            }
        }
        switch (b) {
        case ' ': out += '+'; break;
        case '%': case '<': case '>': case '?': case '&': case '+': case '=': case '"': case '|': case '#':
            AppendEscaped(out, b);
            break;
        default:
            if (IsUmlautByte(b))
                AppendEscaped(out, b);
            else
                out += static_cast<char>(b);
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (alnum)
            out += ch;
        else
            AppendEscaped(out, b);
    }
    return out;
}
