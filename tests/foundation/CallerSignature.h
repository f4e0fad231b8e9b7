#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/Md5.h"
#include "platform/Clock.h"

namespace foundation_test {

// A caller signature as the calling programs make it: the local time stamp
// secondsFromNow away from the program clock, followed by its upper-case MD5.
inline std::string MakeSignature(long secondsFromNow, bool upperCase = true)
{
    std::tm tm = platform::clock::ToLocal(platform::clock::NowSeconds() + secondsFromNow);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string digest = Md5UpperHex(stamp);
    if (!upperCase) {
        for (char& c : digest)
            c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    return stamp + digest;
}

}  // namespace foundation_test
