#pragma once

#include <system_error>
#include <thread>
#include <utility>

namespace platform {

// A thread for work the caller can also do itself: where the machine gives
// no thread (its process limit, no memory for one more stack), the thread
// comes back empty, not joinable, and the caller does the work when it needs
// it.
template <class Work>
std::thread ThreadIfGiven(Work&& work)
{
    try {
        return std::thread(std::forward<Work>(work));
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace platform
