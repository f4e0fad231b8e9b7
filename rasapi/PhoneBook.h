#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rasapi/Credentials.h"
#include "rasapi/RasApi.h"

// The machine's one phone book, "rasphone.pbk" in the RAS folder: one
// section per entry with the entry's properties by name, its sub-entries
// from the second on ("Sub2.DeviceName=..."), and its stored dial
// parameters except the password, which lives in the credentials file.
namespace rasapi {

struct SubEntry {
    DWORD flags = 0;
    std::string deviceType;
    std::string deviceName;
    std::string phoneNumber;
};

struct PhoneBookEntry {
    std::string name;
    RASENTRY props{};                  // the newest layout holds the fields of every class
    std::vector<SubEntry> moreLinks;   // sub-entries 2 to n; sub-entry 1 is the entry's own device
    std::string userName;
    std::string domain;
    std::string callbackNumber;
    bool passwordSaved = false;

    DWORD subEntryCount() const { return static_cast<DWORD>(1 + moreLinks.size()); }
    SubEntry subEntry(DWORD index) const;  // 1 to subEntryCount()
    void setSubEntry(DWORD index, const SubEntry& link);
};

// A new entry's properties as Windows proposes them.
RASENTRY DefaultEntryProperties();

// 0, or 123 for an empty name, one over 256 characters, or one with a
// control character, "[" or "]".
DWORD CheckEntryName(const char* name);

class PhoneBook {
public:
    std::vector<PhoneBookEntry> entries;

    static PhoneBook Load();
    static PhoneBook Parse(const std::string& text);
    std::string format() const;

    PhoneBookEntry* find(const std::string& name);
    bool remove(const std::string& name);

    // Reads, changes and writes the phone book and the credentials under the
    // lock all processes share. The change returns a RAS result; only a 0
    // is written. A write that fails answers 624.
    static DWORD Change(const std::function<DWORD(PhoneBook&, Credentials&)>& change);
};

}  // namespace rasapi
