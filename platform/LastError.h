#pragma once

#include "platform/WinError.h"
#include "platform/WinTypes.h"

// The calling thread's last error, as the Windows calls of the stand-ins set
// it (CreateMutex says "already existed" only this way).
namespace platform {

DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace platform
