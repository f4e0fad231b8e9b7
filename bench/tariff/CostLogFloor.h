#pragma once

#include <cstddef>

// The floor of the cost sums: the log read into a buffer of its size and
// descrambled with a loop without branches. Returns a checksum of the clear
// bytes (0 when the file cannot be read), so nothing is left undone.
namespace costlogfloor {

std::size_t ReadAndDescramble(const char* file);

}  // namespace costlogfloor
