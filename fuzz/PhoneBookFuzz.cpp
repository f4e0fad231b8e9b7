// The RAS stand-in's phone book as a crash or an edit may leave it: what
// reads writes back to a text that reads the same, so the next change of
// one entry never alters another.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rasapi/PhoneBook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string saved = rasapi::PhoneBook::Parse(text).format();
    if (rasapi::PhoneBook::Parse(saved).format() != saved)
        std::abort();
    return 0;
}
