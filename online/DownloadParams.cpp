#include "online/DownloadParams.h"

CDownloadParams::CDownloadParams(const CDownloadParams& other) : m_fields(other.Snapshot()) {}

CDownloadParams& CDownloadParams::operator=(const CDownloadParams& other)
{
    if (this != &other) {
        Fields copy = other.Snapshot();
        std::lock_guard lock(m_lock);
        m_fields = std::move(copy);
    }
    return *this;
}

CDownloadParams::Fields CDownloadParams::Snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_fields;
}

#define DOWNLOAD_PARAMS_FIELD(Name, Type, member)         \
    void CDownloadParams::Set##Name(const Type& value)     \
    {                                                      \
        std::lock_guard lock(m_lock);                      \
        m_fields.member = value;                           \
    }                                                      \
    Type CDownloadParams::Get##Name() const                \
    {                                                      \
        std::lock_guard lock(m_lock);                      \
        return m_fields.member;                            \
    }

DOWNLOAD_PARAMS_FIELD(DownloadFolder, std::string, downloadFolder)
DOWNLOAD_PARAMS_FIELD(TargetFolder, std::string, targetFolder)
DOWNLOAD_PARAMS_FIELD(Url, std::string, url)
DOWNLOAD_PARAMS_FIELD(Hash, std::string, hash)
DOWNLOAD_PARAMS_FIELD(Stamp, std::string, stamp)
DOWNLOAD_PARAMS_FIELD(StoredStamp, std::string, storedStamp)
DOWNLOAD_PARAMS_FIELD(ValueName, std::string, valueName)

#undef DOWNLOAD_PARAMS_FIELD

void CDownloadParams::SetSlowInterval(int ms)
{
    std::lock_guard lock(m_lock);
    m_fields.slowInterval = ms;
}

int CDownloadParams::GetSlowInterval() const
{
    std::lock_guard lock(m_lock);
    return m_fields.slowInterval;
}

void CDownloadParams::SetFastInterval(int ms)
{
    std::lock_guard lock(m_lock);
    m_fields.fastInterval = ms;
}

int CDownloadParams::GetFastInterval() const
{
    std::lock_guard lock(m_lock);
    return m_fields.fastInterval;
}
