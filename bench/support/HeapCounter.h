#pragma once

#include <cstddef>

// Counts the heap of the whole process (every library's malloc goes through
// it), so a benchmark can tell the peak that a piece of work needed.
namespace heapcounter {

std::size_t Live();
// Starts a new peak at the bytes live now.
void ResetPeak();
std::size_t Peak();

}  // namespace heapcounter
