/*
 * Checks the conversion between code page 1252 and UTF-8, the number formatting and parsing that
 * must not depend on the locale, and the ASCII-only string helpers. Two tests switch the locale of
 * the whole process to one with a decimal comma, prove that it is in force, and put it back before
 * later tests run.
 */
#include "platform/Text.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

using namespace platform;

TEST(Text, EveryCp1252ByteRoundTripsThroughUtf8)
{
    std::string all;
    // Starts at 0, so the conversions must also carry a NUL byte and not stop at it.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);

    EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");            // euro sign
    EXPECT_EQ(Cp1252ToUtf8("\x84\x93"), "\xE2\x80\x9E\xE2\x80\x9C");  // German quotes
    EXPECT_EQ(Cp1252ToUtf8("\x9F"), "\xC5\xB8");                // Y with diaeresis
    // The literal is split because the e would otherwise be read as part of the hex escape.
    EXPECT_EQ(Cp1252ToUtf8("Gr\xFC\xDF" "e"), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(Cp1252ToUtf8("\x81"), "\xC2\x81");                // unassigned: the C1 control
}

TEST(Text, UnmappedAndBrokenUtf8BecomesQuestionMarks)
{
    // A well-formed character without a 1252 byte gives one question mark, while a malformed
    // sequence gives one for each byte: the three bytes of the surrogate become three.
    const std::pair<std::string, std::string> cases[] = {
        {"\xE2\x82\xAC 5", "\x80 5"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},         // no 1252 byte for these
        {"\xF0\x9F\x98\x80!", "?!"},                // outside the BMP
        {"a\xC3", "a?"},                           // cut sequence
        {"\xC0\xAF", "??"},                        // overlong
        {"\xED\xA0\x80x", "???x"},                 // surrogate
        {"\xFF\xFE", "??"},
    };
    for (const auto& [utf8, expected] : cases)
        EXPECT_EQ(Utf8ToCp1252(utf8), expected) << utf8;
}

TEST(Text, FormatDoubleWritesWhatPrintfWritesInTheCLocale)
{
    // Includes exact halves, which go to the even digit (2.5 with no decimals gives 2), 1.005,
    // which is stored slightly too small and gives 1.00, and a negative zero, which keeps its
    // sign.
    const double values[] = {1.48, 0.0, -0.0, 1.005, 2.5, -2.5, 0.125, 123456789.987654321, 1e-7, -3.14159, 1e22};
    for (double v : values) {
        for (int decimals : {0, 1, 2, 4, 6}) {
            char expected[128];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, v);
            EXPECT_EQ(FormatDouble(v, decimals), expected) << v << " " << decimals;
        }
    }
    EXPECT_EQ(FormatDoubleShortest(1.48), "1.48");
    EXPECT_EQ(FormatDoubleShortest(0.1), "0.1");
}

TEST(Text, ParsesNumbersLikeTheCLibraryWithoutItsLocale)
{
    EXPECT_EQ(ParseDouble(" 1.48 "), 1.48);
    EXPECT_EQ(ParseDouble("-2.5e3"), -2500.0);
    // ParseDouble accepts the text only as a whole, apart from blanks around it; a comma or a
    // trailing letter gives no value.
    EXPECT_FALSE(ParseDouble("1,48"));
    EXPECT_FALSE(ParseDouble(""));
    EXPECT_FALSE(ParseDouble("1.5x"));
    EXPECT_EQ(ParseInteger("  42 "), 42);
    EXPECT_FALSE(ParseInteger("42a"));

    EXPECT_EQ(LeadingDouble("1.48 ct/min"), 1.48);
    EXPECT_EQ(LeadingDouble("  +0.5"), 0.5);
    // The Leading functions take the longest number at the front and ignore the rest, so this
    // stops at the comma; with no number there the result is 0.
    EXPECT_EQ(LeadingDouble("1,48"), 1.0);
    EXPECT_EQ(LeadingDouble("abc"), 0.0);
    EXPECT_EQ(LeadingInt("  -12x"), -12);
    EXPECT_EQ(LeadingInt("+7"), 7);
    EXPECT_EQ(LeadingInt("x7"), 0);
    // Values out of range are clamped to the nearest limit and do not wrap.
    EXPECT_EQ(LeadingInt("99999999999"), INT_MAX);
    EXPECT_EQ(LeadingInt("-99999999999"), INT_MIN);
    // The smallest value has no positive counterpart, so reading the digits first and negating
    // afterwards would overflow.
    EXPECT_EQ(LeadingLongLong("-9223372036854775808"), LLONG_MIN);
}

namespace {
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};
}  // namespace

TEST(Text, NumbersIgnoreAGlobalCommaLocale)
{
    // The locale takes ownership of the facet, so nothing here deletes it. Only streams made after
    // this call pick it up.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    std::ostringstream stream;
    stream << 1.5;
    EXPECT_EQ(stream.str(), "1,5");  // the locale is in force
    EXPECT_EQ(FormatDouble(1.48, 2), "1.48");
    EXPECT_EQ(ParseDouble("1.48"), 1.48);
    std::locale::global(previous);
}

// Builds a German C locale into the test root and switches the process to
// it, as Qt does from LANG=de_DE.UTF-8.
TEST(Text, NumbersIgnoreAGermanProcessLocale)
{
    std::filesystem::path folder = testsupport::TestRoot() / "locale";
    std::filesystem::create_directories(folder);
    std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // Catches only a shell that could not be started; if localedef is missing or fails, setlocale
    // below finds no locale and the test is skipped there.
    if (std::system(command.c_str()) == -1)
        GTEST_SKIP() << "localedef cannot run";
    ::setenv("LOCPATH", folder.c_str(), 1);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        ::unsetenv("LOCPATH");
        GTEST_SKIP() << "no German locale can be built here";
    }
    // Stops at the point, which proves that the German locale is active and the checks below mean
    // something.
    EXPECT_EQ(std::atof("1.48"), 1.0);  // what the C library does under it
    EXPECT_EQ(LeadingDouble("1.48"), 1.48);
    EXPECT_EQ(ParseDouble("1.48"), 1.48);
    EXPECT_EQ(FormatDouble(1.48, 2), "1.48");
    EXPECT_EQ(FormatDoubleShortest(0.25), "0.25");
    // The locale belongs to the process, and the printf comparison above holds only under C.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
}

TEST(Text, AsciiCaseHelpersLeaveOtherBytesAlone)
{
    EXPECT_TRUE(EqualsNoCase("RasApi32.DLL", "rasapi32.dll"));
    EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4"));  // no locale folding of 1252 umlauts
    // Only a to z change; 0xE4 stays, although 1252 has a capital for it.
    EXPECT_EQ(AsciiUpper("ab\xE4z"), "AB\xE4Z");
    EXPECT_EQ(TrimBlanks(" \t x y \r\n"), "x y");
}
