#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "protection/ProtectionTexts.h"

class CUT_RAS;

namespace protection {

// The program's own phone-book entries and connections: its configured
// entry, "Vorlando", and the entry the dial controller watches, but only
// while they dial a number the program set; a dialer that names its entry
// like ours gains nothing by it.
struct OwnEntries {
    std::vector<std::string> names;
    std::vector<std::string> numbers;
    std::string dialPrefix;

    bool IsOwn(const std::string& name, const std::string& number) const;
};

// The phone book as the entry watch sees it.
struct ScannedEntries {
    bool listed = false;                // false: the enumeration failed, nothing is known
    KnownEntries entries;               // name -> area code followed by the number
    std::set<std::string> unreadable;   // entries whose number could not be read (number "")
};

// Reads every entry and its number through the dialing object, leaving out
// the program's own. Safe on a thread of its own with an object of its own.
ScannedEntries CollectRasEntries(CUT_RAS& ras, const OwnEntries& own, const std::atomic<bool>* cancel = nullptr);

// "%s%s" of area code and number as RAS holds them for the entry; false
// when the entry cannot be read.
bool ReadEntryNumber(CUT_RAS& ras, const std::string& name, std::string& number);

}  // namespace protection
