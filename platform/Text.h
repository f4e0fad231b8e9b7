#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text helpers every deliverable shares: the Windows-1252 code page of the
// files the program reads and writes, and numbers written and read the same
// way whatever locale the process runs under. Qt sets LC_ALL from the
// environment, and under a German locale atof("1.48") is 1 and printf("%.2f")
// writes "1,48"; none of the functions below consult the locale.
namespace platform {

// Every byte of Windows-1252 has a code point; the five bytes the code page
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) pass as the C1 controls of
// the same number, as Windows converts them, so any byte string round-trips.
std::string Cp1252ToUtf8(std::string_view bytes);

// Code points without a Windows-1252 byte, and broken UTF-8, become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// "%.Nf" of the C library under the "C" locale: fixed notation, rounded to
// `decimals` places, '.' as the decimal point, no grouping.
std::string FormatDouble(double value, int decimals);

// The shortest text that reads back as the same double ("1.48", "0.1").
std::string FormatDoubleShortest(double value);

// The whole text (blanks around it allowed) must be a decimal number.
std::optional<double> ParseDouble(std::string_view text);
std::optional<long long> ParseInteger(std::string_view text);

// atof/atoi/atol: leading white space, an optional sign, then the longest
// prefix that is a number; 0 when there is none. Values outside the range
// saturate at its ends.
double LeadingDouble(std::string_view text);
int LeadingInt(std::string_view text);
long long LeadingLongLong(std::string_view text);

// ASCII-only case folding and comparison: the Windows names, keys and
// sections these serve are ASCII, and a locale must not change the result.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Whether text begins with prefix, in any letter case (a URL's scheme).
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Blanks, tabs, CR and LF removed at both ends.
std::string_view TrimBlanks(std::string_view text);

}  // namespace platform
