#pragma once

#include "brindlcomm/BrindlCommExport.h"

// The library's own trace: off until the program switches it on with its
// trace switch and file. Lines are "BrindlComm: text\r\n", appended.
extern "C" BRINDLCOMM_API void BrindlCommSetTrace(int traceOn, const char* traceFile);

namespace brindlcomm {

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brindlcomm
