/*
 * Sets and kills timers by finding the thread queue that owns one and passing the call on; without
 * an owner the answer is 0 or false.
 */
#include "platform/Timers.h"

#include "platform/LastError.h"
#include "platform/MessageCore.h"

namespace platform {
namespace {

std::shared_ptr<detail::ThreadQueue> OwnerOf(HWND hwnd, UINT_PTR id)
{
    // An id no thread timer holds falls to the calling thread's queue.
    if (!hwnd) {
        auto owner = detail::ThreadQueue::OwnerOfThreadTimer(id);
        return owner ? owner : detail::ThreadQueue::Current();
    }
    auto rec = detail::FindWindowRecord(hwnd);
    if (!rec || rec->remote) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Null once the owning queue is gone.
    return rec->owner.lock();
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    // A window timer with id 0 is refused, as Windows does.
    if (hwnd && id == 0)
        return 0;
    auto owner = OwnerOf(hwnd, id);
    return owner ? owner->SetTimer(hwnd, id, elapseMs, proc) : 0;
}

bool KillTimer(HWND hwnd, UINT_PTR id)
{
    auto owner = OwnerOf(hwnd, id);
    return owner && owner->KillTimer(hwnd, id);
}

}  // namespace platform
