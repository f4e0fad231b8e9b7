// The floor of "rechnungdump --sum" as a process: reads and descrambles the
// log, prints a checksum.
#include <cstdio>

#include "../CostLogFloor.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    std::size_t sum = costlogfloor::ReadAndDescramble(argv[1]);
    std::printf("%zu\n", sum);
    return sum ? 0 : 1;
}
