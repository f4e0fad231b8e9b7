#include "platform/OleDateTime.h"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace {

struct Ymd {
    int y, mo, d, h, mi, s;
};

void ExpectParts(const COleDateTime& dt, Ymd want)
{
    EXPECT_EQ(dt.GetYear(), want.y);
    EXPECT_EQ(dt.GetMonth(), want.mo);
    EXPECT_EQ(dt.GetDay(), want.d);
    EXPECT_EQ(dt.GetHour(), want.h);
    EXPECT_EQ(dt.GetMinute(), want.mi);
    EXPECT_EQ(dt.GetSecond(), want.s);
}

}  // namespace

TEST(OleDateTime, KnownValuesMatchTheClassLibrary)
{
    struct Case {
        Ymd parts;
        double value;
        int dayOfWeek;
        int dayOfYear;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0, 7, 364},
        {{1900, 1, 1, 0, 0, 0}, 2.0, 2, 1},
        {{1900, 3, 1, 6, 0, 0}, 61.25, 5, 60},  // 1900 is no leap year
        {{2000, 2, 29, 12, 0, 0}, 36585.5, 3, 60},
        {{2006, 12, 25, 0, 0, 0}, 39076.0, 2, 359},
        {{2008, 12, 31, 18, 0, 0}, 39813.75, 4, 366},
        {{1899, 12, 29, 6, 0, 0}, -1.25, 6, 363},
        {{100, 1, 1, 0, 0, 0}, -657434.0, 6, 1},
        {{9999, 12, 31, 0, 0, 0}, 2958465.0, 6, 365},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        COleDateTime built(c.parts.y, c.parts.mo, c.parts.d, c.parts.h, c.parts.mi, c.parts.s);
        ASSERT_EQ(built.GetStatus(), COleDateTime::valid);
        EXPECT_DOUBLE_EQ(built.m_dt, c.value);
        COleDateTime fromValue(c.value);
        ExpectParts(fromValue, c.parts);
        EXPECT_EQ(fromValue.GetDayOfWeek(), c.dayOfWeek);
        EXPECT_EQ(fromValue.GetDayOfYear(), c.dayOfYear);
    }
}

TEST(OleDateTime, ImpossibleDatesAreInvalid)
{
    Ymd bad[] = {{2006, 13, 1, 0, 0, 0}, {2006, 1, 32, 0, 0, 0}, {2006, 4, 31, 0, 0, 0},
                 {2006, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {99, 1, 1, 0, 0, 0},
                 {10000, 1, 1, 0, 0, 0}, {2006, 0, 1, 0, 0, 0},  {2006, 1, 1, 24, 0, 0},
                 {2006, 1, 1, 0, 60, 0}, {2006, 1, 1, 0, 0, 60}, {2006, 1, 1, -1, 0, 0}};
    for (const auto& b : bad) {
        COleDateTime dt(b.y, b.mo, b.d, b.h, b.mi, b.s);
        EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid) << b.y << "-" << b.mo << "-" << b.d;
        EXPECT_EQ(dt.GetYear(), COleDateTime::kError);
        EXPECT_EQ(dt.GetDayOfWeek(), COleDateTime::kError);
    }
    EXPECT_EQ(COleDateTime(2004, 2, 29, 0, 0, 0).GetStatus(), COleDateTime::valid);
    EXPECT_EQ(COleDateTime(3e6).GetYear(), COleDateTime::kError);
}

TEST(OleDateTime, SplittingRoundsToTheNearestSecond)
{
    double second = 1.0 / 86400.0;
    COleDateTime base(2006, 3, 5, 23, 59, 59);
    ExpectParts(COleDateTime(base.m_dt + 0.4 * second), {2006, 3, 5, 23, 59, 59});
    ExpectParts(COleDateTime(base.m_dt + 0.6 * second), {2006, 3, 6, 0, 0, 0});
    ExpectParts(COleDateTime(base.m_dt - 0.6 * second), {2006, 3, 5, 23, 59, 58});
    // Before 1899 the whole part counts backwards and the rounding goes away
    // from zero, so a value just short of midnight ends on the day before
    // its own rather than the day after: the class library splits it so.
    ExpectParts(COleDateTime(-2.0 + 0.4 * second), {1899, 12, 28, 0, 0, 0});
    ExpectParts(COleDateTime(-1.75), {1899, 12, 29, 18, 0, 0});
}

TEST(OleDateTime, ArithmeticFollowsTheTimeLineAcrossDayZero)
{
    COleDateTime evening(-1.75);  // 29 December 1899 18:00
    COleDateTime later = evening + COleDateTimeSpan(0, 12, 0, 0);
    ExpectParts(later, {1899, 12, 30, 6, 0, 0});
    EXPECT_DOUBLE_EQ(later.m_dt, 0.25);
    EXPECT_DOUBLE_EQ((later - evening).m_span, 0.5);
    EXPECT_TRUE(evening < later);
    EXPECT_TRUE(COleDateTime(-1.25) < COleDateTime(-1.75));

    COleDateTime monthEnd(2006, 1, 31, 22, 0, 0);
    ExpectParts(monthEnd + COleDateTimeSpan(0, 3, 0, 0), {2006, 2, 1, 1, 0, 0});
    ExpectParts(monthEnd - COleDateTimeSpan(31, 0, 0, 0), {2005, 12, 31, 22, 0, 0});

    COleDateTime invalid(2006, 13, 1, 0, 0, 0);
    EXPECT_EQ((invalid + COleDateTimeSpan(1.0)).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ((monthEnd - invalid).GetStatus(), COleDateTimeSpan::invalid);
    EXPECT_EQ((COleDateTime(COleDateTime::kMaxDate) + COleDateTimeSpan(2.0)).GetStatus(),
              COleDateTime::invalid);
}

TEST(OleDateTime, ComparisonLooksAtTheStatus)
{
    COleDateTime a(2006, 12, 25, 0, 0, 0);
    COleDateTime b = a;
    EXPECT_TRUE(a == b);
    b.SetStatus(COleDateTime::invalid);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_FALSE(a <= b);
    EXPECT_TRUE(COleDateTime(2006, 12, 25, 0, 0, 0) != COleDateTime(2006, 12, 25, 0, 0, 1));
    EXPECT_TRUE(a <= COleDateTime(2006, 12, 25, 0, 0, 0));
}

TEST(OleDateTimeSpan, WholeUnitsTruncateAfterHalfASecond)
{
    double second = 1.0 / 86400.0;
    COleDateTimeSpan span(1, 2, 3, 4);
    EXPECT_DOUBLE_EQ(span.GetTotalDays(), 1);
    EXPECT_DOUBLE_EQ(span.GetTotalHours(), 26);
    EXPECT_DOUBLE_EQ(span.GetTotalMinutes(), 26 * 60 + 3);
    EXPECT_DOUBLE_EQ(span.GetTotalSeconds(), (26 * 60 + 3) * 60 + 4);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);

    EXPECT_DOUBLE_EQ(COleDateTimeSpan(60 * second - 0.6 * second).GetTotalMinutes(), 0);
    EXPECT_DOUBLE_EQ(COleDateTimeSpan(60 * second - 0.4 * second).GetTotalMinutes(), 1);
    EXPECT_DOUBLE_EQ(COleDateTimeSpan(-0.75).GetTotalDays(), 0);
    EXPECT_DOUBLE_EQ(COleDateTimeSpan(-(1.0 - 0.4 * second)).GetTotalDays(), -1);
    EXPECT_EQ(COleDateTimeSpan(-1, -2, 0, 0).GetHours(), -2);
}

TEST(OleDateTime, FormatIsIndependentOfTheLocale)
{
    COleDateTime dt(2006, 3, 5, 7, 8, 9);
    EXPECT_EQ(dt.Format("%Y-%m-%d %H:%M:%S"), "2006-03-05 07:08:09");
    EXPECT_EQ(dt.Format("%d.%m.%Y"), "05.03.2006");
    EXPECT_EQ(dt.Format("%#d.%#m. %a %A %b %B %j %w %y %I %p %%"),
              "5.3. Sun Sunday Mar March 064 0 06 07 AM %");
    EXPECT_EQ(dt.Format("%c"), "03/05/06 07:08:09");
    EXPECT_EQ(dt.Format(), "05.03.2006 07:08:09");
    EXPECT_EQ(COleDateTime(2006, 3, 5, 0, 0, 0).Format(), "05.03.2006");
    EXPECT_EQ(COleDateTime(0.5).Format(), "12:00:00");
    EXPECT_EQ(COleDateTime(2006, 2, 30, 0, 0, 0).Format("%d"), "Invalid DateTime");
    COleDateTime none;
    none.SetStatus(COleDateTime::null);
    EXPECT_EQ(none.Format("%d"), "");
}

TEST(OleDateTime, ParsesGermanAndIsoForms)
{
    struct Case {
        const char* text;
        bool ok;
        Ymd parts;
    } cases[] = {
        {"31.12.2005 23:59:59", true, {2005, 12, 31, 23, 59, 59}},
        {"1.2.2006", true, {2006, 2, 1, 0, 0, 0}},
        {"01.02.2006 8:05", true, {2006, 2, 1, 8, 5, 0}},
        {"2006-08-30 15:26:01", true, {2006, 8, 30, 15, 26, 1}},
        {"2006-08-30T15:26:01", true, {2006, 8, 30, 15, 26, 1}},
        {"2006-08-30", true, {2006, 8, 30, 0, 0, 0}},
        {"18:00", true, {1899, 12, 30, 18, 0, 0}},
        {"31.04.2006 12:00:00", false, {}},
        {"2006-08-30 15", false, {}},
        {"30.08.2006 15:26:01 x", false, {}},
        {"", false, {}},
        {"heute", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        COleDateTime dt;
        EXPECT_EQ(dt.ParseDateTime(c.text), c.ok);
        if (c.ok)
            ExpectParts(dt, c.parts);
        else
            EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid);
    }
}

TEST(OleDateTime, CurrentTimeComesFromTheProgramClock)
{
    // 1 January 2006 12:30:15 UTC is 13:30:15 in Berlin.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    platform::clock::Pin(platform::clock::TimePoint(std::chrono::seconds(1136118615)));
    ExpectParts(COleDateTime::GetCurrentTime(), {2006, 1, 1, 13, 30, 15});
    platform::clock::Advance(std::chrono::hours(11));
    ExpectParts(COleDateTime::GetCurrentTime(), {2006, 1, 2, 0, 30, 15});
    platform::clock::Unpin();
}

TEST(OleDateTime, ArchiveFormRoundTrips)
{
    std::string bytes;
    COleDateTime a(2006, 12, 25, 10, 0, 0);
    COleDateTime b(2006, 2, 30, 0, 0, 0);
    ArchiveStoreDateTime(bytes, a);
    ArchiveStoreDateTime(bytes, b);
    ASSERT_EQ(bytes.size(), 2 * kOleDateTimeArchiveSize);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\0\0\0\0", 4));
    EXPECT_EQ(bytes.substr(12, 4), std::string("\1\0\0\0", 4));

    std::size_t pos = 0;
    COleDateTime ra, rb, rc;
    ASSERT_TRUE(ArchiveLoadDateTime(bytes, pos, ra));
    ASSERT_TRUE(ArchiveLoadDateTime(bytes, pos, rb));
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
    EXPECT_FALSE(ArchiveLoadDateTime(bytes, pos, rc));
    EXPECT_EQ(pos, bytes.size());

    std::string badStatus = bytes;
    badStatus[0] = 7;
    pos = 0;
    EXPECT_FALSE(ArchiveLoadDateTime(badStatus, pos, rc));
    EXPECT_EQ(pos, 0u);
}
