#include "tariff/DataFileScramble.h"

void DescrambleDataFile(unsigned char* data, std::size_t length, uint8_t start)
{
    uint8_t k = start;
    for (std::size_t i = 0; i < length; ++i) {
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
