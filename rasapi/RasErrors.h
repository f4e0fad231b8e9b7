#pragma once

#include <cstdint>

// The sentences of the RAS errors 600 to 781 as a German Windows words them
// (a few rows stayed English there, some only the constant's name). 759 and
// 762 have no row. Without number and trailing blank; callers that show
// "<code> <sentence> " compose it themselves.
namespace rasapi {

// nullptr when the code has no row.
const char* RasErrorSentence(uint32_t code);

}  // namespace rasapi
