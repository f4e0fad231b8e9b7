// Scrambles a readable tariff (or server message) file into the form the
// program reads, and back:
//   tarifscramble scramble IN OUT
//   tarifscramble descramble IN OUT
#include <cstdio>
#include <cstring>
#include <string>

#include "tariff/DataFile.h"
#include "tariff/DataFileScramble.h"

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "scramble") != 0 && std::strcmp(argv[1], "descramble") != 0)) {
        std::fprintf(stderr, "usage: tarifscramble scramble|descramble IN OUT\n");
        return 2;
    }
    std::string bytes;
    std::string error;
    if (!tariff::ReadWholeFile(argv[2], bytes, error)) {
        std::fprintf(stderr, "tarifscramble: %s\n", error.c_str());
        return 1;
    }
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    if (std::strcmp(argv[1], "scramble") == 0)
        ScrambleDataFile(data, bytes.size());
    else
        DescrambleDataFile(data, bytes.size());
    if (!tariff::WriteWholeFile(argv[3], bytes, error)) {
        std::fprintf(stderr, "tarifscramble: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
