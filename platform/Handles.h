#pragma once

#include "platform/WinTypes.h"

// Waitable objects by handle: named mutexes, worker threads, started
// processes. A handle is a number in a table of this process, so waiting on or
// closing a handle that was closed already fails cleanly.
namespace platform {

struct HandleTag;
using HANDLE = HandleTag*;

enum : DWORD {
    WAIT_OBJECT_0 = 0x00000000,
    WAIT_ABANDONED = 0x00000080,
    WAIT_TIMEOUT = 0x00000102,
    WAIT_FAILED = 0xFFFFFFFF,
};

// timeoutMs is program time (the clock's time scale), INFINITE waits for ever.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
bool CloseHandle(HANDLE handle);

}  // namespace platform
