#include "CostLogFloor.h"

#include <cstdint>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tariff/Rechnungseintrag.h"

namespace costlogfloor {

std::size_t ReadAndDescramble(const char* file)
{
    int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return 0;
    }
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buffer.get() + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Every byte but ';' is XORed: the mask is the scramble value or 0.
    uint64_t sum = 0;
    for (std::size_t i = 0; i < got; ++i) {
        unsigned char c = buffer[i];
        c ^= static_cast<unsigned char>(kBillScrambleValue & -static_cast<unsigned char>(c != ';'));
        buffer[i] = c;
        sum += c;
    }
    return static_cast<std::size_t>(sum) + got;
}

}  // namespace costlogfloor
