// The holiday list of the program folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tariff/HolidayList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CHolidayList list;
    // A date is looked up only after a successful parse; the result is dropped, as no answer is
    // expected.
    if (list.Parse(std::string_view(reinterpret_cast<const char*>(data), size)))
        (void)list.IsHoliday(COleDateTime(2026, 12, 25, 0, 0, 0));
    return 0;
}
