/*
 * Builds the local dates and date texts of the program from the current time. The day, week and
 * month starts take the calendar fields of now and put a fixed time of day beside them, while the
 * text helpers work on spans and strings alone.
 */
#include "foundation/SystemTime.h"

#include <cstdio>

namespace {

std::string TwoDigits(long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02ld", value);
    return text;
}

}  // namespace

CSystemTime CSystemTime::GetNow() { return CSystemTime(COleDateTime::GetCurrentTime()); }

CSystemTime CSystemTime::GetToday() { return GetTodayAt(0, 0, 0); }

CSystemTime CSystemTime::GetTodayAt(int hour, int minute, int second)
{
    // The clock is read once, so year, month and day belong to the same moment even around
    // midnight.
    COleDateTime now = COleDateTime::GetCurrentTime();
    return CSystemTime(COleDateTime(now.GetYear(), now.GetMonth(), now.GetDay(), hour, minute, second));
}

CSystemTime CSystemTime::GetYesterdayStart()
{
    // Going back a day before taking the fields lets the date arithmetic cross month and year
    // ends: from 1 March it reaches the last day of February.
    COleDateTime yesterday = COleDateTime::GetCurrentTime() - COleDateTimeSpan(1, 0, 0, 0);
    return CSystemTime(COleDateTime(yesterday.GetYear(), yesterday.GetMonth(), yesterday.GetDay(), 0, 0, 0));
}

CSystemTime CSystemTime::GetYesterdayEnd()
{
    COleDateTime yesterday = COleDateTime::GetCurrentTime() - COleDateTimeSpan(1, 0, 0, 0);
    return CSystemTime(COleDateTime(yesterday.GetYear(), yesterday.GetMonth(), yesterday.GetDay(), 23, 59, 59));
}

CSystemTime CSystemTime::GetWeekStart(int firstDay)
{
    CSystemTime today = GetToday();
    int dayOfWeek = today.GetDayOfWeek();
    // Days count from 1 for Sunday. With firstDay 1, Wednesday (4) goes back 4 - 1 - 1 = 2 days to
    // Monday, and Sunday goes back 6 because it closes the week.
    long back = dayOfWeek == 1 ? 6 : dayOfWeek - firstDay - 1;
    return CSystemTime(today - COleDateTimeSpan(back, 0, 0, 0));
}

CSystemTime CSystemTime::GetMonthStart()
{
    COleDateTime now = COleDateTime::GetCurrentTime();
    return CSystemTime(COleDateTime(now.GetYear(), now.GetMonth(), 1, 0, 0, 0));
}

std::string CSystemTime::GetTodayText()
{
    COleDateTime now = COleDateTime::GetCurrentTime();
    return TwoDigits(now.GetDay()) + "." + TwoDigits(now.GetMonth()) + "." + std::to_string(now.GetYear());
}

std::string CSystemTime::FormatSpan(const COleDateTimeSpan& span)
{
    // Each total is reduced to its own field: 25 h 1 min 5 s has 1501 whole minutes, 1501 % 60 =
    // 1, and gives "01:01:05".
    auto hours = static_cast<long>(span.GetTotalHours()) % 24;
    auto minutes = static_cast<long>(span.GetTotalMinutes()) % 60;
    auto seconds = static_cast<long>(span.GetTotalSeconds()) % 60;
    return TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds);
}

void ConvertDateToGerman(std::string& text)
{
    size_t firstDash = text.find('-');
    if (firstDash == std::string::npos)
        return;
    size_t secondDash = text.find('-', firstDash + 1);
    if (secondDash == std::string::npos)
        return;
    size_t blank = text.find(' ', secondDash + 1);
    std::string year = text.substr(0, firstDash);
    std::string month = text.substr(firstDash + 1, secondDash - firstDash - 1);
    std::string day = text.substr(secondDash + 1, blank == std::string::npos ? std::string::npos : blank - secondDash - 1);
    // The rest keeps its leading blank, so the time can be appended directly after the year.
    std::string rest = blank == std::string::npos ? std::string() : text.substr(blank);
    text = day + "." + month + "." + year + rest;
}
