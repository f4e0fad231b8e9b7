#include "foundation/SystemTime.h"

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "foundation/TextParse.h"
#include "foundation/WindowsVersion.h"
#include "platform/Clock.h"
#include "platform/OsVersion.h"
#include "tests/support/TestRoot.h"

namespace {

// Pins the program clock to a local moment.
void PinLocal(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    platform::clock::Pin(platform::clock::WallClock::from_time_t(std::mktime(&tm)));
}

std::string Text(const COleDateTime& date) { return date.Format("%d.%m.%Y %H:%M:%S"); }

class SystemTimeTest : public testing::Test {
protected:
    void TearDown() override { platform::clock::Unpin(); }
};

}  // namespace

TEST_F(SystemTimeTest, PeriodBoundsOfTheCostPages)
{
    PinLocal(2006, 3, 5, 14, 30, 10);  // a Sunday
    EXPECT_EQ(Text(CSystemTime::GetNow()), "05.03.2006 14:30:10");
    EXPECT_EQ(Text(CSystemTime::GetToday()), "05.03.2006 00:00:00");
    EXPECT_EQ(Text(CSystemTime::GetTodayAt(18, 0, 0)), "05.03.2006 18:00:00");
    EXPECT_EQ(Text(CSystemTime::GetYesterdayStart()), "04.03.2006 00:00:00");
    EXPECT_EQ(Text(CSystemTime::GetYesterdayEnd()), "04.03.2006 23:59:59");
    EXPECT_EQ(Text(CSystemTime::GetWeekStart(1)), "27.02.2006 00:00:00");
    EXPECT_EQ(Text(CSystemTime::GetMonthStart()), "01.03.2006 00:00:00");
    EXPECT_EQ(CSystemTime::GetTodayText(), "05.03.2006");

    PinLocal(2006, 3, 6, 0, 0, 1);  // the Monday after
    EXPECT_EQ(Text(CSystemTime::GetWeekStart(1)), "06.03.2006 00:00:00");
    PinLocal(2006, 3, 11, 23, 59, 59);  // Saturday
    EXPECT_EQ(Text(CSystemTime::GetWeekStart(1)), "06.03.2006 00:00:00");
    PinLocal(2006, 3, 1, 8, 0, 0);
    EXPECT_EQ(Text(CSystemTime::GetYesterdayStart()), "28.02.2006 00:00:00");
}

TEST_F(SystemTimeTest, NewTimeIsDateZeroAndValid)
{
    CSystemTime time;
    EXPECT_EQ(static_cast<DATE>(time), 0.0);
    EXPECT_EQ(time.GetStatus(), COleDateTime::valid);
}

TEST_F(SystemTimeTest, SpansAndGermanDates)
{
    EXPECT_EQ(CSystemTime::FormatSpan(COleDateTimeSpan(1, 1, 3, 4)), "01:03:04");
    EXPECT_EQ(CSystemTime::FormatSpan(COleDateTimeSpan(0, 0, 0, 9)), "00:00:09");

    const std::pair<std::string, std::string> dates[] = {
        {"2006-08-30 15:26", "30.08.2006 15:26"},
        {"2006-08-30", "30.08.2006"},
        {"", ""},
        {"kein Datum", "kein Datum"},
    };
    for (const auto& [in, out] : dates) {
        std::string text = in;
        ConvertDateToGerman(text);
        EXPECT_EQ(text, out);
    }
}

TEST_F(SystemTimeTest, DateTextsParseBackAndBadFieldsAreRefused)
{
    COleDateTime date;
    ASSERT_TRUE(ParseDateTime("2006-08-30 15:26:54", date));
    EXPECT_EQ(Text(date), "30.08.2006 15:26:54");
    EXPECT_EQ(date.Format("%Y-%m-%d %H:%M:%S"), "2006-08-30 15:26:54");

    COleDateTime untouched(2000, 1, 1, 0, 0, 0);
    for (const char* bad : {"2006-08-30T15:26:54", "2006-08-30 15-26", "2006-13-30 15:26:54", "2006-02-30 10:00:00",
                            "2006-08-30 25:00:00"}) {
        EXPECT_FALSE(ParseDateTime(bad, untouched)) << bad;
        EXPECT_EQ(Text(untouched), "01.01.2000 00:00:00");
    }

    std::string text = "12;rest;x";
    EXPECT_EQ(TakeLeadingInt(text, ';'), 12);
    EXPECT_EQ(text, "rest;x");
    EXPECT_EQ(TakeLeadingInt(text, '#'), -1);
    EXPECT_EQ(text, "rest;x");
}

TEST(WindowsVersion, TextsAndClassesFollowTheVersionSetting)
{
    testsupport::FreshMachine("winver");
    const struct {
        platform::OsVersionInfo info;
        std::string text;
        bool is9x, nt4OrLater, xpOrLater, win98OrLater;
    } cases[] = {
        {{2, 5, 1, 2600, "Service Pack 2"}, "Win XP SP 2", false, true, true, true},
        {{2, 5, 0, 2195, ""}, "Win 2000 ", false, true, false, true},
        {{2, 4, 0, 1381, "Servicepack 6"}, "Win NT 4.0 SP 6", false, true, false, false},
        {{2, 6, 0, 6000, ""}, "Win 6.0", false, true, true, true},
        {{1, 4, 0, 950, ""}, "Win 95", true, false, false, false},
        {{1, 4, 0, 1000, ""}, "Win 95 SP1", true, false, false, false},
        {{1, 4, 0, 1111, ""}, "Win 95 OSR2", true, false, false, false},
        {{1, 4, 10, 1998, ""}, "Win 98", true, false, false, true},
        {{1, 4, 10, 2222, ""}, "Win 98 SE", true, false, false, true},
        {{1, 4, 90, 3000, ""}, "Win Me", true, false, false, true},
        {{0, 3, 11, 0, ""}, "Win 3.11", false, false, false, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::SetOsVersion(c.info));
        EXPECT_EQ(GetWindowsVersionText(false), c.text);
        EXPECT_EQ(IsWin9x(), c.is9x) << c.text;
        EXPECT_EQ(IsWinNT4OrLater(), c.nt4OrLater) << c.text;
        EXPECT_EQ(IsWinXPOrLater(), c.xpOrLater) << c.text;
        EXPECT_EQ(IsWin98OrLater(), c.win98OrLater) << c.text;
    }
    ASSERT_TRUE(platform::SetOsVersion({2, 5, 1, 2600, "Service Pack 2"}));
    EXPECT_EQ(GetWindowsVersionText(true), "Win%20XP%20SP%202");
    ASSERT_TRUE(platform::SetOsVersion({2, 4, 0, 1381, std::string(80, 'x')}));
    EXPECT_EQ(GetWindowsVersionText(false).size(), 64u);
}

TEST(WindowsVersion, BrowserVersionFailsWithoutTheBrowserLibrary)
{
    testsupport::FreshMachine("browser");
    unsigned long major = 9, minor = 9, build = 9;
    EXPECT_EQ(GetBrowserVersion(&major, &minor, &build), E_FAIL);
    EXPECT_EQ(major + minor + build, 0u);
    EXPECT_EQ(GetBrowserVersion(nullptr, &minor, &build), E_INVALIDARG);
    EXPECT_EQ(GetSystemErrorText(2), "Das System kann die angegebene Datei nicht finden.");
    EXPECT_EQ(GetSystemErrorText(424242), "");
}
