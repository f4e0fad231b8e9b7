#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Numbers of the tariff data, read and written the same under every process
// locale (under a German locale the C library's atof stops at the point).
namespace tariff {

// Like atoi in the C locale: leading white space, a sign, then digits;
// anything else ends the number; 0 when there are none. Saturates instead
// of overflowing.
int32_t AtoiC(std::string_view text);
// Like atof in the C locale, with the point as decimal separator.
double AtofC(std::string_view text);
// Fixed-point with at most maxDecimals decimals, trailing zeros dropped.
std::string FormatDecimal(double value, int maxDecimals = 4);

// A 64-bit intermediate brought into 32 bits, keeping its sign.
int32_t Saturate32(int64_t value);
int32_t Saturate32(double value);

}  // namespace tariff
