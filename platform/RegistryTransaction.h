#pragma once

#include <cstdint>
#include <memory>

#include "platform/Registry.h"

namespace platform {

class RegistryHive;

// Makes the registry calls of this thread on one hive a single step against
// every other thread and process of the machine: a read-modify-write (a
// counter shared by the dialer and the dialing library) loses no update.
// Other writers of the hive wait until it ends; readers see the values from
// before or after it. Hold one at a time, and end it on the thread that
// began it. Not committed means rolled back.
class RegistryTransaction {
public:
    // Any key of the hive: a root or an open handle.
    explicit RegistryTransaction(HKEY key);
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;

    // ERROR_SUCCESS when the transaction began.
    int32_t status() const { return m_status; }
    int32_t Commit();

private:
    int32_t End(bool commit);

    std::shared_ptr<RegistryHive> m_hive;
    int32_t m_status = ERROR_SUCCESS;
    bool m_active = false;
};

}  // namespace platform
