#pragma once

#include "platform/WinTypes.h"

// The calling thread's last error, as the Windows calls of the stand-ins set
// it (CreateMutex says "already existed" only this way).
namespace platform {

enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_NOT_OWNER = 288,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_INVALID_THREAD_ID = 1444,
    ERROR_TIMEOUT = 1460,
};

DWORD GetLastError();
void SetLastError(DWORD error);

}  // namespace platform
