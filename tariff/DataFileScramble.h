#pragma once

#include <cstddef>
#include <cstdint>

// The scrambling of the program's downloaded XML data files (tariff file and
// server message file): a running XOR chain. Each plain byte is stored XORed
// with the plain byte before it; the start value stands for the byte before
// the first.
inline constexpr uint8_t kDataFileScrambleStart = 0xA7;

// Undoes the scrambling in place.
void DescrambleDataFile(unsigned char* data, std::size_t length, uint8_t start = kDataFileScrambleStart);
// The writer's side, for our own tools and tests.
void ScrambleDataFile(unsigned char* data, std::size_t length, uint8_t start = kDataFileScrambleStart);
