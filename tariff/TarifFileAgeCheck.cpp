#include "tariff/TarifFileAgeCheck.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "tariff/TarifList.h"

CTarifFileAgeCheck::CTarifFileAgeCheck(int32_t maxAgeDays, std::filesystem::path dataFolder)
    : m_maxAgeDays(maxAgeDays), m_dataFolder(std::move(dataFolder))
{
}

bool CTarifFileAgeCheck::IsFresh() const
{
    // A missing file has the time 0, which no allowed age reaches.
    int64_t modified = platform::FileLastWriteTime(m_dataFolder / CTarifList::kFileName).value_or(0);
    int64_t age = static_cast<int64_t>(platform::clock::NowSeconds()) - modified;
    return age <= int64_t{m_maxAgeDays} * 86400;
}
