#include "connection/LineBilling.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "RecordingReport.h"
#include "platform/Clock.h"
#include "tariff/Tarif.h"
#include "tests/tariff/TariffTestSupport.h"

namespace {

void SetUpTarif(CTarif& tarif, int pulse, float price, float fee)
{
    tarif.SetId("id-1");
    tarif.SetPulse(pulse);
    tarif.SetPrice(price);
    tarif.SetDialInFee(fee);
}

TEST(LineBilling, PulseCostIsOneIntervalAtTheRunningPrice)
{
    CTarif tarif;
    SetUpTarif(tarif, 60, 3.9f, 0);
    LineBilling lines(nullptr);
    lines.SetTarif(&tarif);
    lines.SetPrice(3.9);
    EXPECT_DOUBLE_EQ(lines.AddPulseCost(0), 3.9);
    EXPECT_DOUBLE_EQ(lines.AddPulseCost(0), 7.8);
    EXPECT_DOUBLE_EQ(lines.GetCost(1), 0);

    tarif.SetPulse(10);
    lines.SetPrice(6);
    EXPECT_DOUBLE_EQ(lines.AddPulseCost(1), 1.0);
}

TEST(LineBilling, WithoutTariffOrOutsideTheLinesNothingIsAdded)
{
    LineBilling lines(nullptr);
    lines.SetPrice(5);
    lines.SetCost(0, 2.5);
    EXPECT_DOUBLE_EQ(lines.AddPulseCost(0), 2.5);
    EXPECT_DOUBLE_EQ(lines.AddPulseCost(2), 0);
    EXPECT_DOUBLE_EQ(lines.AddPulseCost(-1), 0);
    EXPECT_EQ(lines.GetStartTime(2).GetStatus(), COleDateTime().GetStatus());
    EXPECT_EQ(static_cast<double>(lines.GetStartTime(2)), 0.0);
    EXPECT_EQ(static_cast<double>(lines.GetOnlineSpan(COleDateTime::GetCurrentTime(), 2)), 0.0);
}

TEST(LineBilling, BillingIntervalOfZeroOrLessCountsAsOneSecond)
{
    for (int pulse : {0, -30}) {
        CTarif tarif;
        SetUpTarif(tarif, pulse, 6, 0);
        LineBilling lines(nullptr);
        lines.SetTarif(&tarif);
        lines.SetPrice(6);
        EXPECT_EQ(lines.GetPulseSeconds(), 1);
        EXPECT_DOUBLE_EQ(lines.AddPulseCost(0), 0.1);
        lines.RecalculateCost(0, 90);
        EXPECT_DOUBLE_EQ(lines.GetCost(0), 9.0);
    }
}

TEST(LineBilling, RecalculationCountsEveryStartedInterval)
{
    struct Case {
        int pulse;
        float price;
        float fee;
        int seconds;
        double cost;
    } cases[] = {
        {60, 6, 10, 61, 10 + 12},   // two started intervals
        {60, 6, 10, 60, 10 + 6},    // exactly one
        {60, 6, 10, 0, 10},         // the fee alone
        {10, 6, 0, 25, 3},          // three ten-second intervals at 0.1 ct/s
        {1, 3, 0, 120, 6},          // by the second
        {60, 0, 5, 300, 5},         // a free tariff costs the fee
    };
    for (const Case& c : cases) {
        CTarif tarif;
        SetUpTarif(tarif, c.pulse, c.price, c.fee);
        LineBilling lines(nullptr);
        lines.SetTarif(&tarif);
        lines.RecalculateCost(1, c.seconds);
        EXPECT_NEAR(lines.GetCost(1), c.cost, 1e-6) << c.pulse << " s, " << c.seconds << " s online";
    }
}

TEST(LineBilling, RecalculationIgnoresNegativeSecondsAndMissingTariff)
{
    CTarif tarif;
    SetUpTarif(tarif, 60, 6, 10);
    LineBilling lines(nullptr);
    lines.SetCost(0, 1);
    lines.RecalculateCost(0, 30);
    EXPECT_DOUBLE_EQ(lines.GetCost(0), 1);
    lines.SetTarif(&tarif);
    lines.RecalculateCost(0, -1);
    EXPECT_DOUBLE_EQ(lines.GetCost(0), 1);
}

TEST(LineBilling, OnlineSpanRunsFromTheBillingStartAndKeepsTheSeconds)
{
    LineBilling lines(nullptr);
    const COleDateTime start(2026, 3, 2, 10, 0, 0);
    lines.SetBillingStart(0, start);
    EXPECT_EQ(lines.GetStartTime(0), start);
    COleDateTimeSpan span = lines.GetOnlineSpan(COleDateTime(2026, 3, 2, 10, 2, 7), 0);
    EXPECT_NEAR(span.GetTotalSeconds(), 127, 0.001);
    EXPECT_EQ(lines.GetSecondsRemainder(), 7);
}

TEST(LineBilling, TimesReachTheReportAsStartAdjustedOrChanged)
{
    RecordingReport report;
    LineBilling lines(&report);
    CTarif tarif;
    lines.SetTarif(&tarif);
    EXPECT_EQ(report.tarif, &tarif);
    lines.SetTarif(nullptr);
    EXPECT_EQ(report.tarif, &tarif);  // a cleared tariff is not reported

    const COleDateTime t(2026, 3, 2, 10, 0, 0);
    lines.SetBillingStart(0, t);
    lines.SetAdjustedBillingStart(1, t);
    lines.ShiftTimes(1, COleDateTimeSpan(0, 1, 0, 0));
    const double eleven = COleDateTime(2026, 3, 2, 11, 0, 0);
    EXPECT_NEAR(lines.GetStartTime(1), eleven, 1e-8);
    EXPECT_NEAR(lines.GetBillingStart(1), eleven, 1e-8);
    EXPECT_EQ(report.events, (std::vector<std::string>{"start:0", "adjusted:1", "changed:1"}));
}

TEST(LineBilling, AdjustTimesFollowsTheReportsAnswer)
{
    RecordingReport report;
    LineBilling lines(&report);
    const COleDateTime before(2026, 3, 2, 9, 0, 0);
    lines.SetBillingStart(0, before);
    lines.SetEndTime(0, before);
    const COleDateTime t(2026, 3, 2, 10, 0, 0);

    report.adjustAnswer = 0;
    EXPECT_EQ(lines.AdjustTimes(0, t), 0);
    EXPECT_EQ(lines.GetStartTime(0), before);

    report.adjustAnswer = 1;
    EXPECT_EQ(lines.AdjustTimes(0, t), 1);
    EXPECT_EQ(lines.GetStartTime(0), t);
    EXPECT_EQ(lines.GetEndTime(0), before);

    report.adjustAnswer = 2;
    EXPECT_EQ(lines.AdjustTimes(0, t), 1);
    EXPECT_NEAR(lines.GetEndTime(0), COleDateTime(2026, 3, 2, 10, 0, 5), 1e-8);
}

TEST(LineBilling, ResetStartsBothLinesNowAtNoCost)
{
    const auto pinned = platform::clock::Now();
    platform::clock::Pin(pinned);
    LineBilling lines(nullptr);
    lines.SetCost(0, 3);
    lines.SetCost(1, 4);
    lines.SetPrice(2);
    lines.SetRateChanged(true);
    lines.SetBillingStart(1, COleDateTime(2000, 1, 1, 0, 0, 0));
    lines.ResetLines();
    const COleDateTime now = COleDateTime::GetCurrentTime();
    for (int line = 0; line < 2; ++line) {
        EXPECT_EQ(lines.GetCost(line), 0);
        EXPECT_EQ(lines.GetStartTime(line), now);
        EXPECT_EQ(lines.GetEndTime(line), now);
        EXPECT_EQ(lines.GetBillingStart(line), now);
    }
    EXPECT_EQ(lines.GetPrice(), 0);
    EXPECT_FALSE(lines.IsRateChanged());
    EXPECT_EQ(lines.GetBillCode(), 0);
    platform::clock::Unpin();
}

}  // namespace

namespace {

void PinBerlin(int month, int day, int hour, int minute, int second, int isDst)
{
    platform::clock::Pin(platform::clock::WallClock::from_time_t(
        tarifftest::LocalSeconds(2026, month, day, hour, minute, second, isDst)));
}

std::string Wall(const COleDateTime& local) { return local.Format("%d.%m. %H:%M:%S"); }

// Summer time ends at 03:00 on 25 October (the clock goes back to 02:00)
// and begins at 02:00 on 29 March (on to 03:00). A moment moved on, a local
// time given near now and the start the time check's correction sets follow
// the zone; the wall clock's own arithmetic is an hour off each time.
TEST(LineMoment, LocalTimesFollowTheZoneAcrossSummerTime)
{
    struct Case {
        int month, day, hour, minute, second, isDst;
        const char* plus20s;       // the moment 20 s on
        int hourLater;             // of the local time 01:59:50 / 02:59:50 given then...
        int64_t atLocalMs;         // ...its count from now
        const char* setBack600s;   // the moment as a clock set back by ten minutes reads it
    };
    const Case cases[] = {
        // 02:59:50 summer time; 20 s later the clock reads 02:00:10 winter time.
        {10, 25, 2, 59, 50, 1, "25.10. 02:00:10", 2, 0, "25.10. 02:49:50"},
        // 02:00:30 winter time: 02:59:50 was 40 s ago, in summer time.
        {10, 25, 2, 0, 30, 0, "25.10. 02:00:50", 2, -40000, "25.10. 02:50:30"},
        // 01:59:50 winter time; 20 s later the clock reads 03:00:10.
        {3, 29, 1, 59, 50, 0, "29.03. 03:00:10", 1, 0, "29.03. 01:49:50"},
        // 03:05:00 summer time: 01:59:50 was 310 s ago; ten minutes back is 01:55.
        {3, 29, 3, 5, 0, 1, "29.03. 03:05:20", 1, -310000, "29.03. 01:55:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + " " + std::to_string(c.hour) + ":" +
                     std::to_string(c.minute));
        PinBerlin(c.month, c.day, c.hour, c.minute, c.second, c.isDst);
        const LineMoment now = LineMoment::Now();
        const LineMoment later = now.Plus(20000);
        EXPECT_EQ(later.tick - now.tick, 20000);
        EXPECT_EQ(Wall(later.local), c.plus20s);
        EXPECT_EQ(LineMoment::AtLocal(COleDateTime(2026, c.month, c.day, c.hourLater, 59, 50)).tick - now.tick,
                  c.atLocalMs);
        // The check found the clock ten minutes ahead and set it back.
        ASSERT_TRUE(platform::clock::SetSystemTime(platform::clock::Now() - std::chrono::seconds(600)));
        const LineMoment corrected = now.OnClockSetBy(-600);
        EXPECT_EQ(corrected.tick, now.tick);
        EXPECT_EQ(Wall(corrected.local), c.setBack600s);
    }
    platform::clock::Unpin();
}

}  // namespace
