#pragma once

namespace brindl {

// Runs an operation of the exported interface; an exception (only an
// allocation can fail here) becomes the given answer.
template <class Fn, class Result>
Result Shield(Fn&& fn, Result failed) noexcept
{
    try {
        return fn();
    } catch (...) {
        return failed;
    }
}

}  // namespace brindl
