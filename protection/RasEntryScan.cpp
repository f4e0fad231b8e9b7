#include "protection/RasEntryScan.h"

#include <algorithm>

#include "brindl/UT_RAS.h"
#include "protection/DialerNumbers.h"

namespace protection {

bool OwnEntries::IsOwn(const std::string& name, const std::string& number) const
{
    return std::find(names.begin(), names.end(), name) != names.end() && IsOwnNumber(number, numbers, dialPrefix);
}

bool ReadEntryNumber(CUT_RAS& ras, const std::string& name, std::string& number)
{
    char local[RAS_MaxPhoneNumber + 1] = {};
    char area[RAS_MaxAreaCode + 1] = {};
    if (ras.GetEntryPhoneNumber(name.c_str(), local, sizeof local, area, sizeof area) != 0)
        return false;
    number = std::string(area) + local;
    return true;
}

ScannedEntries CollectRasEntries(CUT_RAS& ras, const OwnEntries& own, const std::atomic<bool>* cancel)
{
    ScannedEntries scan;
    if (ras.EnumEntries() != 0)
        return scan;
    const DWORD count = ras.GetEntryCount();
    if (count == static_cast<DWORD>(-1))
        return scan;
    scan.listed = true;
    for (DWORD index = 0; index < count; ++index) {
        if (cancel && *cancel) {
            scan.listed = false;
            return scan;
        }
        char name[RAS_MaxEntryName + 1] = {};
        if (ras.GetEntryName(name, index) != 0 || !name[0])
            continue;
        std::string number;
        if (!ReadEntryNumber(ras, name, number)) {
            scan.entries[name] = "";
            scan.unreadable.insert(name);
            continue;
        }
        if (own.IsOwn(name, number))
            continue;
        scan.entries[name] = number;
    }
    return scan;
}

}  // namespace protection
