#include "online/NtpTimestamp.h"

#include <array>
#include <cmath>

namespace {

// fraction = ms * 2^32 / 1000, rounded, for every millisecond.
const std::array<uint32_t, 1000>& FractionTable()
{
    static const std::array<uint32_t, 1000> table = [] {
        std::array<uint32_t, 1000> t{};
        for (uint32_t ms = 0; ms < 1000; ++ms)
            t[ms] = static_cast<uint32_t>(std::llround(ms * 4294967296.0 / 1000.0));
        return t;
    }();
    return table;
}

constexpr double kTwoTo32 = 4294967296.0;

}  // namespace

NtpTimestamp NtpTimestamp::FromTimePoint(platform::clock::TimePoint utc)
{
    using namespace std::chrono;
    const int64_t ms = duration_cast<milliseconds>(utc.time_since_epoch()).count();
    int64_t secs = ms / 1000;
    int64_t rest = ms % 1000;
    if (rest < 0) {
        rest += 1000;
        --secs;
    }
    NtpTimestamp t;
    t.seconds = static_cast<uint32_t>(secs + kNtpToUnixSeconds);
    t.fraction = FractionTable()[static_cast<size_t>(rest)];
    return t;
}

platform::clock::TimePoint NtpTimestamp::ToTimePoint() const
{
    using namespace std::chrono;
    int64_t ms = std::llround(fraction * 1000.0 / kTwoTo32);
    const int64_t unixSeconds = static_cast<int64_t>(seconds) - kNtpToUnixSeconds;
    return platform::clock::TimePoint(duration_cast<platform::clock::WallClock::duration>(
        milliseconds(unixSeconds * 1000 + ms)));
}

double NtpTimestamp::operator-(const NtpTimestamp& other) const
{
    const double a = seconds + fraction / kTwoTo32;
    const double b = other.seconds + other.fraction / kTwoTo32;
    return a - b;
}

NtpTimestamp NtpTimestamp::operator+(double secs) const
{
    const double total = seconds + fraction / kTwoTo32 + secs;
    const double whole = std::floor(total);
    NtpTimestamp t;
    t.seconds = static_cast<uint32_t>(static_cast<int64_t>(whole));
    double frac = std::round((total - whole) * kTwoTo32);
    if (frac >= kTwoTo32) {
        frac = 0;
        ++t.seconds;
    }
    t.fraction = static_cast<uint32_t>(frac);
    return t;
}

void NtpTimestamp::Write(unsigned char* b) const
{
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<unsigned char>(seconds >> (24 - 8 * i));
        b[4 + i] = static_cast<unsigned char>(fraction >> (24 - 8 * i));
    }
}

NtpTimestamp NtpTimestamp::Read(const unsigned char* b)
{
    NtpTimestamp t;
    for (int i = 0; i < 4; ++i) {
        t.seconds = (t.seconds << 8) | b[i];
        t.fraction = (t.fraction << 8) | b[4 + i];
    }
    return t;
}
