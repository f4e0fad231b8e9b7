/*
 * Checks CHolidayList from reading to lookup: Parse takes XML text, Load takes Feiertags.dat from
 * the program folder, and IsHoliday compares a date with the collected days. The days pile up in
 * one list object across calls, so the tests also look at what a failed call leaves behind.
 */
#include "tariff/HolidayList.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

TEST(HolidayList, MatchesTheListedDaysAtMidnightOnly)
{
    CHolidayList list;
    ASSERT_TRUE(list.Parse("<feiertage><jahr><feiertag datum=\"20061225\"/>"
                           "<feiertag x=\"20061226\" name=\"2. Weihnachtstag\"/></jahr>"
                           "<feiertag/><feiertag tag=\"20061301\"/></feiertage>"))
        << list.GetError();
    // Four elements give three dates: the one without attributes adds none, and the date is found
    // whatever its attribute is called.
    EXPECT_EQ(list.GetDates().size(), 3u);
    EXPECT_TRUE(list.IsHoliday(COleDateTime(2006, 12, 25, 0, 0, 0)));
    EXPECT_TRUE(list.IsHoliday(COleDateTime(2006, 12, 26, 0, 0, 0)));
    EXPECT_FALSE(list.IsHoliday(COleDateTime(2006, 12, 25, 0, 0, 1)));
    EXPECT_FALSE(list.IsHoliday(COleDateTime(2006, 12, 27, 0, 0, 0)));
    // Month 13 was stored as an invalid date, which matches no valid one.
    EXPECT_EQ(list.GetDates()[2].GetStatus(), COleDateTime::invalid);
    // Month 13 does not roll over into January 2007.
    EXPECT_FALSE(list.IsHoliday(COleDateTime(2007, 1, 1, 0, 0, 0)));
}

TEST(HolidayList, ABrokenFileAddsNothing)
{
    CHolidayList list;
    ASSERT_TRUE(list.Parse("<f><feiertag d=\"20060101\"/></f>"));
    // The holiday element itself is complete, but its root is never closed, and then not even that
    // day is kept.
    EXPECT_FALSE(list.Parse("<f><feiertag d=\"20061225\"/>"));  // cut short
    EXPECT_FALSE(list.Parse(""));
    EXPECT_FALSE(list.GetError().empty());
    ASSERT_EQ(list.GetDates().size(), 1u);
    EXPECT_FALSE(list.IsHoliday(COleDateTime(2006, 12, 25, 0, 0, 0)));
    // A further good file adds to what is there.
    ASSERT_TRUE(list.Parse("<f><feiertag d=\"20061225\"/></f>"));
    EXPECT_EQ(list.GetDates().size(), 2u);
}

TEST(HolidayList, LoadsTheProgramFoldersFile)
{
    fs::path folder = testsupport::FreshMachine("holidays") / "program";
    fs::create_directories(folder);
    platform::SetProgramFolder(folder);
    CHolidayList list;
    // The folder has no list yet, so loading fails; the same object loads below once the file is
    // there.
    EXPECT_FALSE(list.Load());

    fs::copy_file(fs::path(SOURCE_DIR) / "resources/Feiertags.dat", folder / "Feiertags.dat",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(list.Load()) << list.GetError();
    EXPECT_TRUE(list.IsHoliday(COleDateTime(2024, 5, 9, 0, 0, 0)));    // Ascension Day 2024
    EXPECT_TRUE(list.IsHoliday(COleDateTime(2025, 4, 18, 0, 0, 0)));   // Good Friday 2025
    EXPECT_TRUE(list.IsHoliday(COleDateTime(2030, 10, 3, 0, 0, 0)));
    EXPECT_FALSE(list.IsHoliday(COleDateTime(2024, 5, 10, 0, 0, 0)));
}
