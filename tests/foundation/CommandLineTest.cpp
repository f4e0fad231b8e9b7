#include "foundation/Vorlando2xApp.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Md5.h"
#include "platform/Clock.h"
#include "tests/foundation/CallerSignature.h"
#include "tests/support/TestRoot.h"

using foundation_test::MakeSignature;

namespace {

class CommandLineTest : public testing::Test {
protected:
    // A fixed moment, so the ±60 s window never depends on the time of day.
    void SetUp() override { platform::clock::Pin(platform::clock::TimePoint(std::chrono::seconds(1'157'030'814))); }
    void TearDown() override { platform::clock::Unpin(); }

    struct Outcome {
        int result;
        std::string error;
    };
    static Outcome Check(std::vector<std::string> args)
    {
        args.insert(args.begin(), "vorlando");
        CVorlando2xApp app(args);
        int result = app.CheckCommandLine();
        return {result, app.ErrorText()};
    }
};

}  // namespace

TEST_F(CommandLineTest, SignatureIsAcceptedWithinAMinuteEitherWay)
{
    CVorlando2xApp app({"vorlando"});
    for (long offset : {0L, 60L, -60L, 30L})
        EXPECT_EQ(app.VerifyCallerSignature(MakeSignature(offset)), 1) << offset;
    for (long offset : {61L, -61L, 3600L})
        EXPECT_EQ(app.VerifyCallerSignature(MakeSignature(offset)), 0) << offset;
    EXPECT_EQ(MakeSignature(0).size(), 51u);
    EXPECT_EQ(app.VerifyCallerSignature(MakeSignature(0, false)), 0);  // lower-case hex
    EXPECT_EQ(app.VerifyCallerSignature(MakeSignature(0).substr(0, 20)), 0);
    EXPECT_EQ(app.VerifyCallerSignature(MakeSignature(0) + "0"), 0);

    std::string bad = MakeSignature(0);
    bad.replace(3, 2, "13");  // month 13
    EXPECT_EQ(app.VerifyCallerSignature(bad), 0);
}

// The night summer time ends, 02:00 to 03:00 comes twice: a stamp of that
// hour is good at either of its two moments, and nowhere else.
TEST_F(CommandLineTest, SignatureOfTheRepeatedHourIsGoodAtBothOfItsMoments)
{
    const char* const savedZone = std::getenv("TZ");
    const std::string previousZone = savedZone ? savedZone : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const std::string stamp = "25.10.2026 02:20:00";
    const std::string signature = stamp + Md5UpperHex(stamp);
    // 02:20 summer time is 00:20 UTC, 02:20 winter time 01:20 UTC.
    const std::time_t summer = 1'792'887'600;
    const std::time_t winter = summer + 3600;
    const struct {
        std::time_t now;
        int expected;
    } cases[] = {
        {summer, 1}, {winter, 1}, {summer - 60, 1}, {winter + 60, 1},
        {summer - 61, 0}, {winter + 61, 0}, {summer + 1800, 0},
    };
    CVorlando2xApp app({"vorlando"});
    for (const auto& c : cases) {
        platform::clock::Pin(platform::clock::WallClock::from_time_t(c.now));
        EXPECT_EQ(app.VerifyCallerSignature(signature), c.expected) << c.now - summer;
    }
    // An ordinary hour keeps its one reading.
    platform::clock::Pin(platform::clock::WallClock::from_time_t(winter + 3600));
    EXPECT_EQ(app.VerifyCallerSignature(MakeSignature(0)), 1);
    const std::string summerStamp = "25.10.2026 03:20:00";
    platform::clock::Pin(platform::clock::WallClock::from_time_t(winter));
    EXPECT_EQ(app.VerifyCallerSignature(summerStamp + Md5UpperHex(summerStamp)), 0);
    if (savedZone)
        ::setenv("TZ", previousZone.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(CommandLineTest, HashIsTheUpperCaseMd5OfTheWindows1252Bytes)
{
    CVorlando2xApp app({"vorlando"});
    std::string digest;
    EXPECT_EQ(app.HashString("abc", digest), 0);
    EXPECT_EQ(digest, "900150983CD24FB0D6963F7D28E17F72");
    app.HashString("\xc3\xa4", digest);  // ä as one byte E4
    EXPECT_EQ(digest, Md5UpperHex("\xe4"));
}

TEST_F(CommandLineTest, EveryRejectionHasItsReason)
{
    const std::string sig = MakeSignature(0);
    const std::string old = MakeSignature(-61);
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"-connect"}, "Signatur ist nicht korrekt."},
        {{"-connect", "-sig", old}, "Signatur ist nicht korrekt."},
        {{"-sig"}, "Signatur ist nicht korrekt."},
        {{"-btx", "-sig", sig}, "Option btx erfordert auch option ras."},
        {{"-connect", "wert"}, "Option connect hat keine Parameter."},
        {{"-connect", "-m", "wert"}, "Option connect hat keine Parameter."},
        {{"-btx", "wert"}, "Option btx hat keine Parameter."},
        {{"/cut", "wert"}, "Option cut hat keine Parameter."},
        {{"-exit", "wert"}, "Option exit hat keine Parameter."},
        {{"-foo"}, "Unbekannte Option: foo"},
        {{"-m", "/Style"}, "Unbekannte Option: Style"},
        {{"wert"}, "wert ist keine gültige Option."},
        {{"afterdll0;0"}, "afterdll0;0 ist keine gültige Option."},
        {{"-sig", "01.01.2000 00:00:00" + std::string(32, 'A')}, "Signatur ist nicht korrekt."},
        // Options that waive the check never waive it for a line that costs money.
        {{"-m", "-connect"}, "Signatur ist nicht korrekt."},
        {{"-qfa", "-ras", "Entry"}, "Signatur ist nicht korrekt."},
        {{"AfterDll0;0", "-connect"}, "Signatur ist nicht korrekt."},
        {{"-btx", "-m"}, "Option btx erfordert auch option ras."},
    };
    for (const auto& c : cases) {
        Outcome outcome = Check(c.args);
        EXPECT_EQ(outcome.result, 0) << c.args.front();
        EXPECT_EQ(outcome.error, c.error) << c.args.front();
    }
}

TEST_F(CommandLineTest, AcceptedLinesSetTheirFlags)
{
    const std::string sig = MakeSignature(0);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"-m"}, {"/M"}, {"-qfa"}, {"-ut"}, {"/UnitTest"}, {"AfterDll0;0"}, {"-ut", "-connect"},
             {"-m", "-cut"}, {"-connect", "-sig", sig}, {"-btx", "-ras", "T-Online", "-sig", sig}}) {
        Outcome outcome = Check(args);
        EXPECT_EQ(outcome.result, 1) << (args.empty() ? "" : args.front()) << ": " << outcome.error;
    }

    CVorlando2xApp app({"vorlando", "-ras", "Mein Eintrag", "-connect", "-sig", sig, "-m"});
    ASSERT_EQ(app.CheckCommandLine(), 1);
    EXPECT_EQ(app.RasEntry(), "Mein Eintrag");
    EXPECT_TRUE(app.IsConnect());
    EXPECT_TRUE(app.GetStartMinimized());
    EXPECT_FALSE(app.IsBtx() || app.IsCut() || app.IsExit() || app.IsQfa() || app.IsUnitTest());
    EXPECT_EQ(app.FileArgument(), "Mein Eintrag");
}

TEST_F(CommandLineTest, OnlyTheLoneAfterDllArgumentMarksADialingLibraryStart)
{
    CVorlando2xApp lone({"vorlando", "AfterDll0;0"});
    EXPECT_EQ(lone.CheckCommandLine(), 1);
    EXPECT_TRUE(lone.StartedByDialingLibrary());
    CVorlando2xApp withM({"vorlando", "-m", "AfterDll0;0"});
    EXPECT_EQ(withM.CheckCommandLine(), 1);
    EXPECT_FALSE(withM.StartedByDialingLibrary());
    CVorlando2xApp lower({"vorlando", "afterdll0;0"});
    EXPECT_FALSE(lower.StartedByDialingLibrary());
}
