#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "brindl/UT_RAS.h"

struct NumberCase {
    const char* number;
    bool allowed;
};

class ContolNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ContolNumber, RefusesPremiumPrefixesAtTheStartAndBehindCallByCall)
{
    std::string number = GetParam().number;
    EXPECT_EQ(CUT_RAS::ContolNumber(number.data()), GetParam().allowed) << GetParam().number;
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ContolNumber,
    ::testing::Values(NumberCase{"0190123456", false}, NumberCase{"0900123456", false},
                      NumberCase{"0137123456", false}, NumberCase{"0088123456", false},
                      NumberCase{"012345678", false}, NumberCase{"0700123456", false},
                      NumberCase{"0190-123 456", false},        // separators do not count
                      NumberCase{"010330190123456", false},     // five-digit call-by-call, then 0190
                      NumberCase{"010190190123456", false},     // "01019" then "0190": 0190 occurs first at 2
                      NumberCase{"01933000900123456", false},   // seven-digit call-by-call, then 0900
                      NumberCase{"030123019012", true},         // 0190 inside an ordinary number
                      NumberCase{"0103303012345", true}, NumberCase{"0193300030123456", true},
                      NumberCase{"0301234567", true}, NumberCase{"", true},
                      NumberCase{"09001", false}, NumberCase{"99012", true}),
    [](const auto& info) {
        std::string name = std::string(info.param.allowed ? "Allowed" : "Refused") + "_";
        for (const char* c = info.param.number; *c; ++c)
            name += std::isdigit(static_cast<unsigned char>(*c)) ? *c : '_';
        return name + "_" + std::to_string(info.index);
    });

TEST(NumberHelpers, TrimKeepsDigitsAndCallByCallNeedsItsPosition)
{
    EXPECT_EQ(CUT_RAS::TrimNumber("*70, 0190-12 34#"), "7001901234");
    EXPECT_TRUE(CUT_RAS::CheckCallByCall("01033", 5));
    EXPECT_FALSE(CUT_RAS::CheckCallByCall("01033", 7));
    EXPECT_TRUE(CUT_RAS::CheckCallByCall("0193300", 7));
    EXPECT_FALSE(CUT_RAS::CheckCallByCall("0193300", 5));
    EXPECT_FALSE(CUT_RAS::CheckCallByCall("01033", 3));
    EXPECT_FALSE(CUT_RAS::ContolNumber(nullptr));
}

TEST(CheckError, HandsBackTheErrorsTheWizardShows)
{
    const std::pair<DWORD, int> cases[] = {{0, 0},   {1, 1},   {93, 1},  {94, 0},  {126, 0}, {127, 1}, {128, 0},
                                           {601, 0}, {602, 1}, {610, 1}, {619, 1}, {620, 0}, {633, 0}, {700, 0},
                                           {701, 1}, {781, 1}};
    for (const auto& [error, handedBack] : cases)
        EXPECT_EQ(CUT_RAS::CheckError(error), handedBack) << error;
}
