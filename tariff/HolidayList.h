#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleDateTime.h"

// The dates that count as public holidays, from "Feiertags.dat" in the
// program folder: a plain XML file whose every "feiertag" element gives a
// date YYYYMMDD as the value of its first attribute.
class CHolidayList {
public:
    // Reads the program folder's file; true on success.
    bool Load();
    bool Load(const std::filesystem::path& file);
    // Parses a whole document. The dates are added to those already held,
    // and only when the whole document parses.
    bool Parse(std::string_view xml);

    // Whether one of the dates equals the given one exactly (value and
    // status): callers pass today at midnight.
    bool IsHoliday(const COleDateTime& date) const;

    const std::vector<COleDateTime>& GetDates() const { return m_dates; }
    const std::string& GetError() const { return m_error; }

private:
    std::vector<COleDateTime> m_dates;
    std::string m_error;
};
