#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// The class library's OLE date-time: a double counting days since
// 30 December 1899 (the fraction is the time of day) plus a status.
// Values before that day keep a negative whole part and a positive time of
// day (-1.25 is 29 December 1899 06:00), so they are not a linear scale;
// arithmetic converts to a linear form first, as the class library does.
using DATE = double;

class COleDateTimeSpan;

class COleDateTime {
public:
    enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

    // 1 January 100 and 31 December 9999, the range the conversions accept.
    static constexpr DATE kMinDate = -657434.0;
    static constexpr DATE kMaxDate = 2958465.0;
    // What the getters answer for a date that is not valid.
    static constexpr int kError = -1;

    COleDateTime() = default;
    COleDateTime(DATE value);  // NOLINT: the class library converts implicitly
    COleDateTime(int year, int month, int day, int hour, int minute, int second);
    explicit COleDateTime(std::time_t t);  // local time

    // The current local time, read through the program clock, to the second.
    static COleDateTime GetCurrentTime();

    DateTimeStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeStatus status) { m_status = status; }
    operator DATE() const { return m_dt; }  // NOLINT

    // Each answers 0 on success and 1 when the value is out of range, as the
    // class library does; the date becomes invalid then.
    int SetDateTime(int year, int month, int day, int hour, int minute, int second);
    int SetDate(int year, int month, int day);
    int SetTime(int hour, int minute, int second);

    // Broken-down parts, rounded to the nearest second; kError unless valid.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 1 = Sunday .. 7 = Saturday
    int GetDayOfYear() const;  // 1 .. 366

    // strftime-like codes, independent of the process locale (C-locale
    // names): %a %A %b %B %c %d %H %I %j %m %M %p %S %U %w %W %x %X %y %Y %%,
    // and the "#" flag that drops leading zeros (%#d).
    std::string Format(const char* format) const;
    // Without a format: "dd.mm.yyyy hh:mm:ss", the date alone at midnight and
    // the time alone on day 0; "Invalid DateTime" when invalid, empty when null.
    std::string Format() const;

    // Reads "dd.mm.yyyy[ hh:mm[:ss]]", "yyyy-mm-dd[( |T)hh:mm[:ss]]" or a time
    // alone "hh:mm[:ss]". On failure the date becomes invalid and false is answered.
    bool ParseDateTime(std::string_view text);

    // Equality is by status and value; ordering needs both dates valid
    // (it is false otherwise) and follows the time line.
    bool operator==(const COleDateTime& other) const;
    bool operator!=(const COleDateTime& other) const { return !(*this == other); }
    bool operator<(const COleDateTime& other) const;
    bool operator>(const COleDateTime& other) const { return other < *this; }
    bool operator<=(const COleDateTime& other) const;
    bool operator>=(const COleDateTime& other) const { return other <= *this; }

    COleDateTime operator+(const COleDateTimeSpan& span) const;
    COleDateTime operator-(const COleDateTimeSpan& span) const;
    COleDateTime& operator+=(const COleDateTimeSpan& span) { return *this = *this + span; }
    COleDateTime& operator-=(const COleDateTimeSpan& span) { return *this = *this - span; }
    COleDateTimeSpan operator-(const COleDateTime& other) const;

    // The class library keeps these public; code written against it reads them.
    DATE m_dt = 0.0;
    DateTimeStatus m_status = valid;

private:
    struct Parts {
        int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
    };
    bool Split(Parts& out) const;
};

class COleDateTimeSpan {
public:
    enum DateTimeSpanStatus { valid = 0, invalid = 1, null = 2 };

    COleDateTimeSpan() = default;
    COleDateTimeSpan(double days) : m_span(days) {}  // NOLINT
    COleDateTimeSpan(long days, int hours, int minutes, int seconds);

    DateTimeSpanStatus GetStatus() const { return m_status; }
    void SetStatus(DateTimeSpanStatus status) { m_status = status; }
    void SetDateTimeSpan(long days, int hours, int minutes, int seconds);
    operator double() const { return m_span; }  // NOLINT

    // Whole units, truncated toward zero after half a second has been added
    // to the magnitude.
    double GetTotalDays() const;
    double GetTotalHours() const;
    double GetTotalMinutes() const;
    double GetTotalSeconds() const;
    long GetDays() const;
    long GetHours() const;    // -23 .. 23
    long GetMinutes() const;  // -59 .. 59
    long GetSeconds() const;  // -59 .. 59

    bool operator==(const COleDateTimeSpan& other) const;
    bool operator!=(const COleDateTimeSpan& other) const { return !(*this == other); }
    bool operator<(const COleDateTimeSpan& other) const { return m_span < other.m_span; }
    bool operator>(const COleDateTimeSpan& other) const { return m_span > other.m_span; }
    COleDateTimeSpan operator+(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-(const COleDateTimeSpan& other) const;
    COleDateTimeSpan operator-() const;

    double m_span = 0.0;
    DateTimeSpanStatus m_status = valid;
};

// The class-library archive form of a date: the status as a little-endian
// 32-bit integer followed by the value as a little-endian IEEE double.
constexpr std::size_t kOleDateTimeArchiveSize = 12;
void ArchiveStoreDateTime(std::string& out, const COleDateTime& date);
// Reads one date at pos and moves pos past it; false (nothing read) when
// fewer than 12 bytes remain or the status is not one of the three.
bool ArchiveLoadDateTime(std::string_view in, std::size_t& pos, COleDateTime& date);
