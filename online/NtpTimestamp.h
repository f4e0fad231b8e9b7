#pragma once

#include <cstdint>

#include "platform/Clock.h"

// An NTP timestamp: seconds since 1900-01-01 00:00 UTC and a binary fraction,
// both 32 bits, big-endian on the wire.
struct NtpTimestamp {
    uint32_t seconds = 0;
    uint32_t fraction = 0;

    static NtpTimestamp FromTimePoint(platform::clock::TimePoint utc);
    platform::clock::TimePoint ToTimePoint() const;
    // this - other, in seconds.
    double operator-(const NtpTimestamp& other) const;
    NtpTimestamp operator+(double seconds) const;
    bool operator==(const NtpTimestamp& other) const = default;
    bool IsZero() const { return seconds == 0 && fraction == 0; }

    void Write(unsigned char* eightBytes) const;
    static NtpTimestamp Read(const unsigned char* eightBytes);
};

// Seconds between the NTP era start (1900) and the Unix one (1970).
inline constexpr uint32_t kNtpToUnixSeconds = 2208988800u;
