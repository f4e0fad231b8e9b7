#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/SettingsTypes.h"

class CSettings;

// The text forms of the dialer protection's lists, as they are signed,
// enciphered and stored (CSettings::WriteProtectedValue). Every writer
// skips, and traces, a row whose fields would change the list's shape: a
// tab, CR or LF would add fields or lines (hidden allowed pairs), "*###*"
// would cut the text before its signature and lose the whole list, and in
// the prefix lines a comma in the description would move the prefix.
namespace protection {

// Known phone-book entries: name -> number.
using KnownEntries = std::map<std::string, std::string>;

// One row of the allowed connections: allowed rows carry 1, forbidden 0.
struct AllowedConnectionRow {
    std::string name;
    std::string number;
    int flag = 1;
};

// One row of the prefix list.
struct PrefixRow {
    std::string prefix;
    std::string description;
};

// Whether the text may stand as a field of a tab-separated list.
bool IsListField(const std::string& text);
// Whether the text may stand as the prefix or the description of a prefix
// line. A line is split at its last comma, so the prefix may hold commas
// and the description none.
bool IsPrefixField(const std::string& text);
bool IsPrefixDescription(const std::string& text);

// "RasEntries": "%s\t\t\t%s\t\t\t\n" per entry; reading keeps lines of exactly two fields.
std::string SaveRasEntries(const KnownEntries& entries);
KnownEntries LoadRasEntries(const std::string& text);
// "MyAutostart": "%s\t\t\t%s\t\t\t%d\t\t\t\n"; reading keeps lines of three fields, the third a number.
std::string SaveAutostartEntries(const std::vector<CAutostartValues>& entries);
std::vector<CAutostartValues> LoadAutostartEntries(const std::string& text);

// "ValidRasEntries", "ValidRasNumbers" and "DialerPreselection" as the
// settings dialog and the dialer warning write them.
std::string ValidRasEntriesText(const std::vector<AllowedConnectionRow>& rows);
std::string ValidRasNumbersText(const std::vector<CRasEntrySettings>& rows);
std::string DialerPreselectionText(const std::vector<PrefixRow>& rows);

// The allowed connections anew with this entry first and every one the
// settings allow after it, each once.
std::string AlwaysAllowText(const std::string& name, const std::string& number,
                            const std::vector<CRasEntrySettings>& allowed);

// Signs the text, hands the signed text to apply (the settings' setter of
// the value, or nothing) and writes it as the protected value name.
void StoreProtected(CSettings& settings, const std::string& name, const std::string& text,
                    void (CSettings::*apply)(std::string) = nullptr);
// Reads a protected value and checks its signature: the text without it,
// or false (missing, unreadable or tampered).
bool ReadSignedProtected(CSettings& settings, const std::string& name, std::string& text);

}  // namespace protection
