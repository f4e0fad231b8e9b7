#include "platform/RegistryTransaction.h"

#include "platform/RegistryHive.h"

namespace platform {

RegistryTransaction::RegistryTransaction(HKEY key)
{
    m_hive = HiveOfKey(key, m_status);
    if (!m_hive)
        return;
    // Held until the end: this thread's calls on the hive run inside the
    // transaction, other threads' calls wait for it.
    m_hive->mutex().lock();
    m_status = m_hive->BeginWrite();
    m_active = m_status == ERROR_SUCCESS;
    if (!m_active)
        m_hive->mutex().unlock();
}

RegistryTransaction::~RegistryTransaction() { End(false); }

int32_t RegistryTransaction::Commit()
{
    if (!m_active)
        return m_status == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : m_status;
    return End(true);
}

int32_t RegistryTransaction::End(bool commit)
{
    if (!m_active)
        return ERROR_SUCCESS;
    int32_t status = m_hive->EndWrite(commit);
    m_active = false;
    m_hive->mutex().unlock();
    return status;
}

}  // namespace platform
