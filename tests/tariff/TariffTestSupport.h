#pragma once

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tariff/Tarif.h"
#include "tariff/TarifFileReader.h"

namespace tarifftest {

// A local time of the test zone (Europe/Berlin) as seconds since 1970;
// isDst 1 or 0 picks one of the two readings of the hour that repeats when
// summer time ends (-1: the zone decides).
inline std::time_t LocalSeconds(int year, int month, int day, int hour, int minute, int second, int isDst = -1)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = isDst;
    return std::mktime(&tm);
}

// Pins the program clock to a local time of the test zone.
inline void PinLocal(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    platform::clock::Pin(platform::clock::WallClock::from_time_t(LocalSeconds(year, month, day, hour, minute, second)));
}

// The one provider of a tariff file made of the given provider body.
inline std::unique_ptr<CTarif> ProviderFromXml(const std::string& body, const std::string& attributes = "id=\"id-1\"")
{
    CTarifFileReader reader;
    std::string xml = "<Providerliste><Provider " + attributes + ">" + body + "</Provider></Providerliste>";
    EXPECT_TRUE(reader.Parse(xml)) << reader.GetError();
    auto tariffs = reader.TakeTariffs();
    EXPECT_EQ(tariffs.size(), 1u);
    if (tariffs.size() != 1)
        return nullptr;
    return std::move(tariffs.front());
}

}  // namespace tarifftest
