#include "tariff/TarifFileAgeCheck.h"

#include <utility>

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "tariff/TarifList.h"

CTarifFileAgeCheck::CTarifFileAgeCheck(int32_t maxAgeDays, std::filesystem::path dataFolder)
    : m_maxAgeDays(maxAgeDays), m_dataFolder(std::move(dataFolder))
{
}

namespace {
constexpr int64_t kAheadAllowed = 86400;
}  // namespace

bool CTarifFileAgeCheck::IsFresh() const
{
    // A missing file has the time 0, which no allowed age reaches.
    int64_t modified = platform::FileLastWriteTime(m_dataFolder / CTarifList::kFileName).value_or(0);
    int64_t age = static_cast<int64_t>(platform::clock::NowSeconds()) - modified;
    // A little ahead is another machine's clock or a zone set wrong. Further
    // ahead the clock has been set back since the file came, and how old it
    // is nobody knows: counted fresh, it would stay so, unchecked and never
    // offered anew, until the clock caught up.
    if (age < -kAheadAllowed)
        return false;
    return age <= int64_t{m_maxAgeDays} * 86400;
}
