#include "platform/OleDateTime.h"

#include <cmath>
#include <cstring>

#include "platform/Clock.h"

namespace {

constexpr double kHalfSecond = 1.0 / 172800.0;
// Days from 1 January of year 0 to 30 December 1899.
constexpr long kDaysTo1899 = 693959L;
// Cumulative days before each month of a common year (index 1..12), plus the end.
constexpr int kMonthDays[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

constexpr const char* kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};

bool IsLeapYear(int year)
{
    return (year & 3) == 0 && (year % 100 != 0 || year % 400 == 0);
}

bool InRange(DATE d)
{
    return d > COleDateTime::kMinDate - 1.0 && d < COleDateTime::kMaxDate + 1.0;
}

// Negative dates count whole days backwards but the time of day forwards;
// these map them to and from a continuous line for arithmetic.
double LinearFromDate(DATE date)
{
    if (date >= 0)
        return date;
    double whole = std::ceil(date);
    return whole - (date - whole);
}

DATE DateFromLinear(double value)
{
    if (value >= 0)
        return value;
    double whole = std::floor(value);
    return whole + (whole - value);
}

bool DateFromParts(int year, int month, int day, int hour, int minute, int second, DATE& out)
{
    if (year < 100 || year > 9999 || month < 1 || month > 12)
        return false;
    bool leap = IsLeapYear(year);
    int daysInMonth = kMonthDays[month] - kMonthDays[month - 1] + ((leap && month == 2) ? 1 : 0);
    if (day < 1 || day > daysInMonth || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return false;

    long date = year * 365L + year / 4 - year / 100 + year / 400 + kMonthDays[month - 1] + day;
    if (month <= 2 && leap)
        --date;
    date -= kDaysTo1899;
    double time = (hour * 3600L + minute * 60L + second) / 86400.0;
    out = static_cast<double>(date) + (date >= 0 ? time : -time);
    return true;
}

// The number with leading zeros up to width digits, unless the "#" flag
// asked for none.
std::string Padded(int value, std::size_t width, bool dropZero)
{
    std::string digits = std::to_string(value);
    if (dropZero || digits.size() >= width)
        return digits;
    return std::string(width - digits.size(), '0') + digits;
}

std::string TwoDigits(int value, bool dropZero)
{
    return Padded(value, 2, dropZero);
}

// Reads an unsigned decimal number of 1..maxDigits digits at pos.
bool TakeNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits, int& value)
{
    std::size_t start = pos;
    value = 0;
    while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + (text[pos++] - '0');
    return pos > start;
}

bool TakeChar(std::string_view text, std::size_t& pos, char c)
{
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

void SkipBlanks(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
}

// "hh:mm[:ss]" at pos.
bool TakeTime(std::string_view text, std::size_t& pos, int& hour, int& minute, int& second)
{
    second = 0;
    if (!TakeNumber(text, pos, 2, hour) || !TakeChar(text, pos, ':') ||
        !TakeNumber(text, pos, 2, minute))
        return false;
    if (TakeChar(text, pos, ':') && !TakeNumber(text, pos, 2, second))
        return false;
    return true;
}

}  // namespace

COleDateTime::COleDateTime(DATE value) : m_dt(value) {}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second)
{
    SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime::COleDateTime(std::time_t t)
{
    std::tm tm = platform::clock::ToLocal(t);
    SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

COleDateTime COleDateTime::GetCurrentTime()
{
    std::tm tm = platform::clock::LocalNow();
    return COleDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec);
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second)
{
    DATE d = 0;
    if (DateFromParts(year, month, day, hour, minute, second, d)) {
        m_dt = d;
        m_status = valid;
        return 0;
    }
    m_dt = 0;
    m_status = invalid;
    return 1;
}

int COleDateTime::SetDate(int year, int month, int day)
{
    return SetDateTime(year, month, day, 0, 0, 0);
}

int COleDateTime::SetTime(int hour, int minute, int second)
{
    // A time alone lives on day 0, 30 December 1899.
    return SetDateTime(1899, 12, 30, hour, minute, second);
}

bool COleDateTime::Split(Parts& out) const
{
    if (m_status != valid || !InRange(m_dt))
        return false;

    // The class library rounds to the second away from zero before it
    // splits off the day, so a value just short of midnight belongs to the
    // next day (or, before 1899, to the day before).
    double value = m_dt + (m_dt > 0.0 ? kHalfSecond : -kHalfSecond);
    long days = static_cast<long>(value) + kDaysTo1899;  // since 1 January of year 0
    value = std::fabs(value);
    long secondsInDay = static_cast<long>((value - std::floor(value)) * 86400.0);

    out.dayOfWeek = static_cast<int>((days - 1) % 7L) + 1;  // 1 January of year 0 was a Saturday

    long blocks400 = days / 146097L;
    days %= 146097L;
    long century = (days - 1) / 36524L;  // the first century of a block has one day more
    long blocks4;
    long dayIn4;
    bool leap4 = true;
    if (century != 0) {
        days = (days - 1) % 36524L;
        blocks4 = (days + 1) / 1461L;
        if (blocks4 != 0) {
            dayIn4 = (days + 1) % 1461L;
        } else {
            leap4 = false;
            dayIn4 = days;
        }
    } else {
        blocks4 = days / 1461L;
        dayIn4 = days % 1461L;
    }

    long yearIn4;
    if (leap4) {
        yearIn4 = (dayIn4 - 1) / 365;
        if (yearIn4 != 0)
            dayIn4 = (dayIn4 - 1) % 365;
    } else {
        yearIn4 = dayIn4 / 365;
        dayIn4 %= 365;
    }

    out.dayOfYear = static_cast<int>(dayIn4) + 1;
    out.year = static_cast<int>(blocks400 * 400 + century * 100 + blocks4 * 4 + yearIn4);

    bool feb29 = false;
    if (yearIn4 == 0 && leap4) {
        if (dayIn4 == 59) {
            out.month = 2;
            out.day = 29;
            feb29 = true;
        } else if (dayIn4 >= 60) {
            --dayIn4;
        }
    }
    if (!feb29) {
        ++dayIn4;
        int month = static_cast<int>(dayIn4 >> 5) + 1;
        while (dayIn4 > kMonthDays[month])
            ++month;
        out.month = month;
        out.day = static_cast<int>(dayIn4 - kMonthDays[month - 1]);
    }

    out.second = static_cast<int>(secondsInDay % 60L);
    out.minute = static_cast<int>((secondsInDay / 60L) % 60L);
    out.hour = static_cast<int>(secondsInDay / 3600L);
    return true;
}

int COleDateTime::GetYear() const
{
    Parts p;
    return Split(p) ? p.year : kError;
}

int COleDateTime::GetMonth() const
{
    Parts p;
    return Split(p) ? p.month : kError;
}

int COleDateTime::GetDay() const
{
    Parts p;
    return Split(p) ? p.day : kError;
}

int COleDateTime::GetHour() const
{
    Parts p;
    return Split(p) ? p.hour : kError;
}

int COleDateTime::GetMinute() const
{
    Parts p;
    return Split(p) ? p.minute : kError;
}

int COleDateTime::GetSecond() const
{
    Parts p;
    return Split(p) ? p.second : kError;
}

int COleDateTime::GetDayOfWeek() const
{
    Parts p;
    return Split(p) ? p.dayOfWeek : kError;
}

int COleDateTime::GetDayOfYear() const
{
    Parts p;
    return Split(p) ? p.dayOfYear : kError;
}

std::string COleDateTime::Format(const char* format) const
{
    if (m_status == null)
        return {};
    Parts p;
    if (!Split(p))
        return "Invalid DateTime";

    std::string out;
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            out += *f;
            continue;
        }
        ++f;
        bool dropZero = false;
        if (*f == '#') {
            dropZero = true;
            ++f;
        }
        int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        int weekday0 = p.dayOfWeek - 1;
        switch (*f) {
        case '\0': return out;
        case '%': out += '%'; break;
        case 'a': out.append(kDayNames[weekday0], 3); break;
        case 'A': out += kDayNames[weekday0]; break;
        case 'b': out.append(kMonthNames[p.month - 1], 3); break;
        case 'B': out += kMonthNames[p.month - 1]; break;
        case 'c': out += Format(dropZero ? "%#x %#X" : "%x %X"); break;
        case 'd': out += TwoDigits(p.day, dropZero); break;
        case 'H': out += TwoDigits(p.hour, dropZero); break;
        case 'I': out += TwoDigits(hour12, dropZero); break;
        case 'j': out += Padded(p.dayOfYear, 3, dropZero); break;
        case 'm': out += TwoDigits(p.month, dropZero); break;
        case 'M': out += TwoDigits(p.minute, dropZero); break;
        case 'p': out += p.hour < 12 ? "AM" : "PM"; break;
        case 'S': out += TwoDigits(p.second, dropZero); break;
        case 'U': out += TwoDigits((p.dayOfYear + 6 - weekday0) / 7, dropZero); break;
        case 'w': out += std::to_string(weekday0); break;
        case 'W': out += TwoDigits((p.dayOfYear + 6 - (weekday0 + 6) % 7) / 7, dropZero); break;
        case 'x': out += Format(dropZero ? "%#m/%#d/%#y" : "%m/%d/%y"); break;
        case 'X': out += Format(dropZero ? "%#H:%#M:%#S" : "%H:%M:%S"); break;
        case 'y': out += TwoDigits(p.year % 100, dropZero); break;
        case 'Y': out += std::to_string(p.year); break;
        default: out += '%'; out += *f; break;
        }
    }
    return out;
}

std::string COleDateTime::Format() const
{
    if (m_status == null)
        return {};
    Parts p;
    if (!Split(p))
        return "Invalid DateTime";
    bool noTime = p.hour == 0 && p.minute == 0 && p.second == 0;
    bool noDate = p.year == 1899 && p.month == 12 && p.day == 30;
    if (noDate && !noTime)
        return Format("%H:%M:%S");
    if (noTime)
        return Format("%d.%m.%Y");
    return Format("%d.%m.%Y %H:%M:%S");
}

bool COleDateTime::ParseDateTime(std::string_view text)
{
    std::size_t pos = 0;
    SkipBlanks(text, pos);
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
    bool ok = false;

    std::size_t start = pos;
    int first = 0;
    if (TakeNumber(text, pos, 4, first)) {
        if (pos - start == 4 && TakeChar(text, pos, '-')) {
            year = first;
            ok = TakeNumber(text, pos, 2, month) && TakeChar(text, pos, '-') &&
                 TakeNumber(text, pos, 2, day);
            if (ok && pos < text.size() && (text[pos] == 'T' || text[pos] == ' ')) {
                ++pos;
                SkipBlanks(text, pos);
                ok = TakeTime(text, pos, hour, minute, second);
            }
        } else if (pos - start <= 2 && TakeChar(text, pos, '.')) {
            day = first;
            ok = TakeNumber(text, pos, 2, month) && TakeChar(text, pos, '.') &&
                 TakeNumber(text, pos, 4, year);
            SkipBlanks(text, pos);
            if (ok && pos < text.size())
                ok = TakeTime(text, pos, hour, minute, second);
        } else if (pos - start <= 2) {
            pos = start;
            ok = TakeTime(text, pos, hour, minute, second);
        }
    }
    SkipBlanks(text, pos);
    if (!ok || pos != text.size()) {
        m_dt = 0;
        m_status = invalid;
        return false;
    }
    return SetDateTime(year, month, day, hour, minute, second) == 0;
}

bool COleDateTime::operator==(const COleDateTime& other) const
{
    return m_status == other.m_status && m_dt == other.m_dt;
}

bool COleDateTime::operator<(const COleDateTime& other) const
{
    if (m_status != valid || other.m_status != valid)
        return false;
    return LinearFromDate(m_dt) < LinearFromDate(other.m_dt);
}

bool COleDateTime::operator<=(const COleDateTime& other) const
{
    if (m_status != valid || other.m_status != valid)
        return false;
    return LinearFromDate(m_dt) <= LinearFromDate(other.m_dt);
}

COleDateTime COleDateTime::operator+(const COleDateTimeSpan& span) const
{
    COleDateTime result;
    if (m_status == invalid || span.m_status == COleDateTimeSpan::invalid) {
        result.m_status = invalid;
    } else if (m_status == null || span.m_status == COleDateTimeSpan::null) {
        result.m_status = null;
    } else {
        result.m_dt = DateFromLinear(LinearFromDate(m_dt) + span.m_span);
        if (!InRange(result.m_dt))
            result = COleDateTime(), result.m_status = invalid;
    }
    return result;
}

COleDateTime COleDateTime::operator-(const COleDateTimeSpan& span) const
{
    return *this + (-span);
}

COleDateTimeSpan COleDateTime::operator-(const COleDateTime& other) const
{
    COleDateTimeSpan span;
    if (m_status == invalid || other.m_status == invalid)
        span.m_status = COleDateTimeSpan::invalid;
    else if (m_status == null || other.m_status == null)
        span.m_status = COleDateTimeSpan::null;
    else
        span.m_span = LinearFromDate(m_dt) - LinearFromDate(other.m_dt);
    return span;
}

COleDateTimeSpan::COleDateTimeSpan(long days, int hours, int minutes, int seconds)
{
    SetDateTimeSpan(days, hours, minutes, seconds);
}

void COleDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds)
{
    m_span = static_cast<double>(days) + hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
    m_status = valid;
}

double COleDateTimeSpan::GetTotalDays() const
{
    return static_cast<double>(static_cast<long long>(m_span + (m_span < 0 ? -kHalfSecond : kHalfSecond)));
}

double COleDateTimeSpan::GetTotalHours() const
{
    return static_cast<double>(
        static_cast<long long>((m_span + (m_span < 0 ? -kHalfSecond : kHalfSecond)) * 24));
}

double COleDateTimeSpan::GetTotalMinutes() const
{
    return static_cast<double>(
        static_cast<long long>((m_span + (m_span < 0 ? -kHalfSecond : kHalfSecond)) * 1440));
}

double COleDateTimeSpan::GetTotalSeconds() const
{
    return static_cast<double>(
        static_cast<long long>((m_span + (m_span < 0 ? -kHalfSecond : kHalfSecond)) * 86400));
}

long COleDateTimeSpan::GetDays() const
{
    return static_cast<long>(GetTotalDays());
}

long COleDateTimeSpan::GetHours() const
{
    return static_cast<long>(static_cast<long long>(GetTotalHours()) % 24);
}

long COleDateTimeSpan::GetMinutes() const
{
    return static_cast<long>(static_cast<long long>(GetTotalMinutes()) % 60);
}

long COleDateTimeSpan::GetSeconds() const
{
    return static_cast<long>(static_cast<long long>(GetTotalSeconds()) % 60);
}

bool COleDateTimeSpan::operator==(const COleDateTimeSpan& other) const
{
    return m_status == other.m_status && m_span == other.m_span;
}

COleDateTimeSpan COleDateTimeSpan::operator+(const COleDateTimeSpan& other) const
{
    COleDateTimeSpan result(m_span + other.m_span);
    if (m_status == invalid || other.m_status == invalid)
        result = COleDateTimeSpan(), result.m_status = invalid;
    else if (m_status == null || other.m_status == null)
        result = COleDateTimeSpan(), result.m_status = null;
    return result;
}

COleDateTimeSpan COleDateTimeSpan::operator-(const COleDateTimeSpan& other) const
{
    return *this + (-other);
}

COleDateTimeSpan COleDateTimeSpan::operator-() const
{
    COleDateTimeSpan result(-m_span);
    result.m_status = m_status;
    return result;
}

void ArchiveStoreDateTime(std::string& out, const COleDateTime& date)
{
    uint32_t status = static_cast<uint32_t>(date.m_status);
    uint64_t bits = 0;
    std::memcpy(&bits, &date.m_dt, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((status >> (8 * i)) & 0xFF);
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

bool ArchiveLoadDateTime(std::string_view in, std::size_t& pos, COleDateTime& date)
{
    if (pos > in.size() || in.size() - pos < kOleDateTimeArchiveSize)
        return false;
    auto byte = [&](std::size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(in[pos + i])); };
    uint32_t status = 0;
    for (int i = 0; i < 4; ++i)
        status |= static_cast<uint32_t>(byte(i) << (8 * i));
    if (status > COleDateTime::null)
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= byte(4 + i) << (8 * i);
    std::memcpy(&date.m_dt, &bits, sizeof bits);
    date.m_status = static_cast<COleDateTime::DateTimeStatus>(status);
    pos += kOleDateTimeArchiveSize;
    return true;
}
