/*
 * Converts text between Windows-1252 and UTF-8, formats and parses numbers, and compares ASCII
 * text without regard to case. The conversions go through single code points, with one table for
 * the bytes that differ from Latin-1. The strict and the lenient number readers share two prefix
 * parsers that report how many characters they used: the Parse functions demand that nothing but
 * blanks follows, the Leading ones ignore the rest. The one object shared between calls is the "C"
 * locale, made on first use.
 */
#include "platform/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <locale.h>

namespace platform {
namespace {

// Code points of the bytes 0x80-0x9F; the rest of the code page is Latin-1.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Picks the length from the size of the code point and spreads its bits over six-bit groups:
// 0x20AC becomes E2 82 AC. Surrogates and values above 0x10FFFF are not checked for here.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `pos`; false (and one byte consumed) for a
// broken, overlong or surrogate sequence.
bool NextCodePoint(std::string_view s, size_t& pos, char32_t& cp)
{
    // Without the unsigned cast, bytes from 0x80 up could turn negative and fail the shifts and
    // comparisons below.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(pos);
    // The high bits of the first byte give the length. Zero marks a byte that cannot start a
    // sequence, such as a continuation byte. The caller must make sure that pos lies inside the
    // text.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || pos + length > s.size()) {
        ++pos;
        return false;
    }
    cp = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return false;
        }
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    // Smallest code point that needs each length, indexed by that length. C0 AF decodes to 0x2F,
    // which is below 0x80 and so is refused as overlong.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        // Just one byte is skipped, so decoding can pick up again at the next valid character. A
        // truncated E2 82 at the end therefore fails twice and gives two question marks in
        // Utf8ToCp1252.
        ++pos;
        return false;
    }
    pos += length;
    return true;
}

locale_t CLocale()
{
    // Made once and kept until the process ends, so callers must not free it.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The same characters the C library skips before a number in the "C" locale, so the integer parser
// and strtod agree on leading blanks.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// strtod under an explicit "C" locale object: atof's grammar (hex, inf, nan,
// exponents, saturation on overflow) without the process locale.
double ParseDoublePrefix(std::string_view text, size_t& consumed)
{
    // A view need not end in a zero byte, which strtod relies on, hence the copy. Where there is
    // no number, end stays at the start and consumed is 0, even after leading blanks.
    std::string copy(text);
    char* end = nullptr;
    double v = ::strtod_l(copy.c_str(), &end, CLocale());
    consumed = static_cast<size_t>(end - copy.c_str());
    return v;
}

long long ParseIntegerPrefix(std::string_view text, size_t& consumed)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    unsigned long long magnitude = 0;
    // from_chars accepts neither blanks nor a sign for an unsigned type, so both were handled
    // above and "+-5" has no digits. On overflow it still moves past all the digits, so consumed
    // covers the whole number.
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude);
    size_t digitsEnd = static_cast<size_t>(end - text.data());
    if (digitsEnd == i) {
        consumed = 0;
        return 0;
    }
    consumed = digitsEnd;
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    // The negative range reaches one further than the positive one, so a magnitude of
    // 9223372036854775808 is valid after a minus sign and saturates without it.
    if (ec == std::errc::result_out_of_range || magnitude > kMax + (negative ? 1 : 0))
        return negative ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    // The subtraction is done unsigned because the lowest value has no positive counterpart to
    // negate.
    return negative ? static_cast<long long>(0 - magnitude) : static_cast<long long>(magnitude);
}

bool OnlyBlanksFrom(std::string_view text, size_t pos)
{
    for (; pos < text.size(); ++pos) {
        if (!IsBlank(text[pos]))
            return false;
    }
    return true;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // A guess at the growth, as bytes from 0x80 up take two or three; the string still grows if
    // needed.
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t(b));
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = 0;
        if (!NextCodePoint(utf8, pos, cp)) {
            out += '?';
            continue;
        }
        // Code points 0x80 to 0x9F are left to the table: U+0081 is found there, while U+0085 is
        // not and becomes a question mark.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        for (size_t i = 0; i < kHighControls.size(); ++i) {
            if (kHighControls[i] == cp) {
                mapped = static_cast<char>(0x80 + i);
                break;
            }
        }
        out += mapped;
    }
    return out;
}

std::string FormatDouble(double value, int decimals)
{
    if (decimals < 0)
        decimals = 6;  // what printf does with a negative precision
    if (!std::isfinite(value))
        return std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
    // The largest double has 309 digits before the point. With a sign, the point and the decimals
    // that makes 311 + decimals, one less than this buffer holds.
    std::string buffer(static_cast<size_t>(std::numeric_limits<double>::max_exponent10) + 4 + decimals, '\0');
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                   decimals);
    if (ec != std::errc())
        return {};
    buffer.resize(static_cast<size_t>(end - buffer.data()));
    return buffer;
}

std::string FormatDoubleShortest(double value)
{
    if (!std::isfinite(value))
        return FormatDouble(value, 0);
    // The longest shortest form, such as -2.2250738585072014e-308, takes 24 characters.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::optional<double> ParseDouble(std::string_view text)
{
    size_t consumed = 0;
    double v = ParseDoublePrefix(text, consumed);
    // The count tells a real 0 from no number at all. "1.5 " passes; "1,5" stops at the comma and
    // is refused.
    if (consumed == 0 || !OnlyBlanksFrom(text, consumed))
        return std::nullopt;
    return v;
}

std::optional<long long> ParseInteger(std::string_view text)
{
    size_t consumed = 0;
    long long v = ParseIntegerPrefix(text, consumed);
    // A number outside the range is not refused but comes back as the nearest limit.
    if (consumed == 0 || !OnlyBlanksFrom(text, consumed))
        return std::nullopt;
    return v;
}

double LeadingDouble(std::string_view text)
{
    size_t consumed = 0;
    return ParseDoublePrefix(text, consumed);
}

long long LeadingLongLong(std::string_view text)
{
    size_t consumed = 0;
    return ParseIntegerPrefix(text, consumed);
}

int LeadingInt(std::string_view text)
{
    long long v = LeadingLongLong(text);
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

std::string AsciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a shorter text, so the lengths then differ and the answer is
    // false. An empty prefix matches any text.
    return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimBlanks(std::string_view text)
{
    size_t b = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks must leave here, as substr would throw for this position. The
    // view returned points into the caller's text, which has to outlive it.
    if (b == std::string_view::npos)
        return {};
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

}  // namespace platform
