#pragma once

#include <string>

#include "platform/Handles.h"

// Mutexes with the meaning Windows gives them, named ones shared by the
// processes of one user.
//
// A mutex is owned by a thread, recursively (each wait that succeeds needs a
// release); a release by a thread that does not own it fails and changes
// nothing. When the owning thread or its process ends without releasing, the
// next wait answers WAIT_ABANDONED and owns it.
//
// A named mutex is a robust, process-shared pthread mutex in shared memory (a
// file mapped from the user's runtime folder, $XDG_RUNTIME_DIR/vm-<uid>, 0700,
// files 0600, so no other user sees or takes it). The name exists while some
// live process holds a handle: every holding process keeps a shared flock on
// the mutex's file, so a file whose holders are all gone (they closed it or
// crashed) is a dead name. CreateMutex then starts a new mutex under it and
// OpenMutex fails: a crash can never lock a later start out.
//
// Closing the last handle of a process while one of its threads owns the
// mutex keeps the mapping in place (Windows keeps the ownership too), so the
// end of that thread still marks the mutex abandoned for other holders.
namespace platform {

enum : DWORD {
    SYNCHRONIZE = 0x00100000,
    MUTEX_MODIFY_STATE = 0x0001,
    MUTEX_ALL_ACCESS = 0x001F0001,
};

// Without a name the mutex belongs to this process alone. With one,
// GetLastError() is ERROR_ALREADY_EXISTS when a live holder had the name
// (initialOwner is then ignored), else ERROR_SUCCESS. Null on failure.
HANDLE CreateMutex(void* securityAttributes, bool initialOwner, const char* name);
// Null with ERROR_FILE_NOT_FOUND when no live process holds the name.
HANDLE OpenMutex(DWORD desiredAccess, bool inheritHandle, const char* name);
bool ReleaseMutex(HANDLE mutex);

// True when a live process holds a mutex of that name.
bool MutexExists(const std::string& name);

}  // namespace platform
