#include "tariff/DataFileScramble.h"

#include <bit>
#include <cstring>

void DescrambleDataFile(unsigned char* data, std::size_t length, uint8_t start)
{
    uint8_t k = start;
    std::size_t i = 0;
    // Eight bytes at a time: the running XOR within a word is three shifts,
    // then the chain so far goes into every byte of it.
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        if constexpr (std::endian::native == std::endian::little) {
            word ^= word << 8;
            word ^= word << 16;
            word ^= word << 32;
            word ^= 0x0101010101010101ull * k;
            std::memcpy(data + i, &word, 8);
            k = static_cast<uint8_t>(word >> 56);
        } else {
            break;
        }
    }
    for (; i < length; ++i) {
        k ^= data[i];
        data[i] = k;
    }
}

void ScrambleDataFile(unsigned char* data, std::size_t length, uint8_t start)
{
    uint8_t previous = start;
    for (std::size_t i = 0; i < length; ++i) {
        uint8_t plain = data[i];
        data[i] = plain ^ previous;
        previous = plain;
    }
}
