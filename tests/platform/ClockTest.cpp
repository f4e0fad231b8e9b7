#include "platform/Clock.h"


#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

using namespace std::chrono;
namespace clk = platform::clock;

TEST(Clock, PinnedTimeStandsStillAndAdvances)
{
    auto t = clk::TimePoint(seconds(1'700'000'000));
    clk::Pin(t);
    EXPECT_EQ(clk::Now(), t);
    uint64_t ticks = clk::TickCount64();
    clk::Advance(seconds(90));
    EXPECT_EQ(clk::Now(), t + seconds(90));
    EXPECT_GE(clk::TickCount64(), ticks + 90'000);
    clk::Unpin();
}

TEST(Clock, SettingTheSystemTimeMovesTheMachineOffset)
{
    testsupport::FreshMachine("settime");
    auto target = clk::WallClock::now() + hours(3);
    ASSERT_TRUE(clk::SetSystemTime(target));
    EXPECT_NEAR(duration_cast<seconds>(clk::Offset()).count(), 3 * 3600, 2);
    EXPECT_LT(abs(duration_cast<seconds>(clk::Now() - target).count()), 2);
    // The offset is the machine's: it is kept on disk for every process.
    EXPECT_FALSE(testsupport::ReadFile(testsupport::PlatformRoot() / "clock/offset").empty());
}

TEST(Clock, OffsetWrittenByAnotherProgramIsReadAndADamagedOneIsNone)
{
    testsupport::FreshMachine("offsetfile");
    const std::pair<const char*, long long> cases[] = {
        {"5400000\n", 5'400'000}, {" -90000 \r\n", -90'000}, {"12 hours\n", 0}, {"", 0}, {"99999999999999999999\n", 0},
    };
    for (const auto& [text, ms] : cases) {
        testsupport::WriteFile(testsupport::PlatformRoot() / "clock/offset", text);
        clk::RereadOffsetForTest();
        EXPECT_EQ(clk::Offset(), milliseconds(ms)) << text;
    }
}

TEST(Clock, RefusedWhenTheMachineForbidsSettingTheTime)
{
    testsupport::FreshMachine("readonly");
    testsupport::WriteFile(testsupport::PlatformRoot() / "clock/readonly", "");
    EXPECT_FALSE(clk::SetSystemTime(clk::WallClock::now() + hours(1)));
}

TEST(Clock, TimeScaleShortensSleeps)
{
    clk::SetTimeScaleForTest(0.001);
    auto start = steady_clock::now();
    clk::Sleep(10'000);
    EXPECT_LT(steady_clock::now() - start, seconds(2));
    EXPECT_EQ(clk::ToRealMs(10'000), milliseconds(10));
    clk::SetTimeScaleForTest(1.0);
}
