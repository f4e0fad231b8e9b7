/*
 * Maps handle numbers to shared kernel objects in one table guarded by a mutex.
 * WaitForSingleObject takes its own reference through FindHandle and waits after the lock is
 * released, so a long wait holds up no other handle call, and a CloseHandle meanwhile cannot
 * destroy the object being waited on.
 */
#include "platform/Handles.h"

#include <map>
#include <mutex>

#include "platform/KernelObject.h"
#include "platform/LastError.h"

namespace platform {
namespace detail {
namespace {

struct Table {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x100;
};

Table& H()
{
    static Table* t = new Table;  // never destroyed: threads that outlive main close handles
    return *t;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object)
{
    std::lock_guard lock(H().lock);
    uintptr_t id = H().next;
    // Numbers climb by 4 (0x100, 0x104, ...) and a closed one is not handed out again, so a stale
    // handle does not reach a newer object.
    H().next += 4;
    H().objects[id] = std::move(object);
    return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    std::lock_guard lock(H().lock);
    auto it = H().objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == H().objects.end() ? nullptr : it->second;
}

}  // namespace detail

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    auto object = detail::FindHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(timeoutMs);
}

bool CloseHandle(HANDLE handle)
{
    std::shared_ptr<detail::KernelObject> object;  // released outside the lock
    {
        std::lock_guard lock(detail::H().lock);
        auto it = detail::H().objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == detail::H().objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        // Moved out before the erase, so a last reference dies after the block ends; a destructor
        // that used the table under this lock would deadlock.
        object = std::move(it->second);
        detail::H().objects.erase(it);
    }
    return true;
}

}  // namespace platform
