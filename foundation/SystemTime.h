#pragma once

#include <string>

#include "platform/OleDateTime.h"

// The dates the cost pages, the running-time display and the registry
// need, all in local time and read through the program clock. A new
// CSystemTime holds date 0, valid.
class CSystemTime : public COleDateTime {
public:
    CSystemTime() = default;
    CSystemTime(const COleDateTime& date) : COleDateTime(date) {}  // NOLINT: used as the class library's date
    virtual ~CSystemTime() = default;

    static CSystemTime GetNow();
    static CSystemTime GetToday();
    static CSystemTime GetTodayAt(int hour, int minute, int second);
    static CSystemTime GetYesterdayStart();
    static CSystemTime GetYesterdayEnd();
    // 00:00:00 of the first day of the current week; 1 makes it Monday.
    static CSystemTime GetWeekStart(int firstDay);
    static CSystemTime GetMonthStart();
    // "dd.mm.yyyy"
    static std::string GetTodayText();
    // "hh:mm:ss"; a day or more wraps around.
    static std::string FormatSpan(const COleDateTimeSpan& span);
};

// "2006-08-30 15:26" -> "30.08.2006 15:26". Texts not of that form stay as
// they are.
void ConvertDateToGerman(std::string& text);
