/*
 * Checks the rules that tell a dialer number from an ordinary one and recognise the program's own
 * numbers. A prefix counts at the start of the number or directly behind a call-by-call prefix,
 * and blanks do not matter. The prefix list holds lines of prefix, comma and description.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Settings.h"
#include "protection/DialerNumbers.h"

namespace {

// The built-in prefix list, as the settings hold it when nothing is stored.
std::vector<std::string> BuiltinPrefixes()
{
    CSettings settings;
    settings.SetDialerPreselection("");
    return settings.GetDialerPreselection();
}

struct NumberCase {
    const char* number;
    bool dialer;
};

}  // namespace

TEST(DialerNumbers, PrefixesCountAtTheStartAndRightBehindCallByCall)
{
    const std::vector<std::string> prefixes = BuiltinPrefixes();
    // The position decides, not the first occurrence. In 0109000441234 "00" is first found at
    // index 4, but the number behind the five-digit prefix starts at index 5 with 0044. A rule
    // that stopped at the first find would miss it.
    const NumberCase cases[] = {
        {"0190 123456", true},
        {"0044 20 1234567", true},
        {"01013 0044201234", true},     // international behind a five-digit prefix
        {"01090 00441234", true},       // "00" occurs first inside "01090"
        {"01019 0190123456", true},     // "0190" occurs first inside "01019"
        {"0191234 0044123", true},      // seven-digit prefix
        {"010330900123", true},
        {"030 1234567", false},
        {"0301900123", false},          // 0190 inside an ordinary number
        {"030 100044", false},          // "00" at 5 without a call-by-call prefix
        {"", false},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(protection::IsDialerNumber(c.number, prefixes), c.dialer) << c.number;
}

TEST(DialerNumbers, PrefixLinesCountBeforeTheirLastCommaAndEmptyOnesMatchNothing)
{
    // The first line has nothing before its comma. Taken as a prefix, that would match the start
    // of any number, 0301234 included.
    const std::vector<std::string> prefixes = {",Leer", "01,90,Fern", "0137,Gewinnspiel"};
    EXPECT_FALSE(protection::IsDialerNumber("0301234", prefixes));
    EXPECT_TRUE(protection::IsDialerNumber("0190555", prefixes));  // "01,90" is 0190
    EXPECT_TRUE(protection::IsDialerNumber("0137 0815", prefixes));
    EXPECT_TRUE(protection::IsDialerNumber("01033 0137 0815", prefixes));
}

TEST(DialerNumbers, OwnNumbersMatchAsDialedOrBehindTheDialPrefix)
{
    // The short "0" checks that own numbers are compared whole: as a mere prefix it would cover
    // 0190123456 below.
    const std::vector<std::string> own = {"019231760", "0"};
    EXPECT_TRUE(protection::IsOwnNumber("0192 31760", own, ""));
    // The W in the dial prefix is no digit and drops out. What remains is 0 followed by 019231760.
    EXPECT_TRUE(protection::IsOwnNumber("0019231760", own, "0W"));
    EXPECT_FALSE(protection::IsOwnNumber("0190123456", own, "0"));
    // An empty number is no own number, even when the list holds an empty one.
    EXPECT_FALSE(protection::IsOwnNumber("", {""}, ""));
}
