#pragma once

#include <memory>

#include "platform/Handles.h"

// Inside the stand-ins: what stands behind a HANDLE.
namespace platform::detail {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    virtual DWORD Wait(DWORD timeoutMs) = 0;
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

}  // namespace platform::detail
