#include "protection/ProtectionTexts.h"

#include "foundation/ProtectedValues.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "platform/Text.h"

namespace protection {

namespace {

constexpr const char* kSeparator = "\t\t\t";

bool HasLineBreakOr(const std::string& text, const char* also)
{
    return text.find_first_of(also) != std::string::npos || text.find("*###*") != std::string::npos;
}

bool FieldsFit(std::initializer_list<const std::string*> fields, bool (*fits)(const std::string&), const char* list)
{
    for (const std::string* field : fields) {
        if (!fits(*field)) {
            TraceMessage("%s: Zeile mit unzulaessigem Zeichen uebergangen", list);
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsListField(const std::string& text) { return !HasLineBreakOr(text, "\t\r\n"); }
bool IsPrefixField(const std::string& text) { return !HasLineBreakOr(text, "\r\n"); }
bool IsPrefixDescription(const std::string& text) { return !HasLineBreakOr(text, ",\r\n"); }

std::string SaveRasEntries(const KnownEntries& entries)
{
    std::string text;
    for (const auto& [name, number] : entries)
        if (FieldsFit({&name, &number}, IsListField, "RasEntries"))
            text += name + kSeparator + number + kSeparator + "\n";
    return text;
}

KnownEntries LoadRasEntries(const std::string& text)
{
    KnownEntries entries;
    for (const std::vector<std::string>& fields : ProtectedListLines(text))
        if (fields.size() == 2)
            entries[fields[0]] = fields[1];
    return entries;
}

std::string SaveAutostartEntries(const std::vector<CAutostartValues>& entries)
{
    std::string text;
    for (const CAutostartValues& entry : entries)
        if (FieldsFit({&entry.GetName(), &entry.GetCommand()}, IsListField, "MyAutostart"))
            text += entry.GetName() + kSeparator + entry.GetCommand() + kSeparator +
                    std::to_string(entry.GetLocation()) + kSeparator + "\n";
    return text;
}

std::vector<CAutostartValues> LoadAutostartEntries(const std::string& text)
{
    std::vector<CAutostartValues> entries;
    for (const std::vector<std::string>& fields : ProtectedListLines(text)) {
        if (fields.size() != 3)
            continue;
        const std::optional<long long> location = platform::ParseInteger(fields[2]);
        if (!location)
            continue;
        CAutostartValues entry;
        entry.SetName(fields[0]);
        entry.SetCommand(fields[1]);
        entry.SetLocation(static_cast<int>(*location));
        entries.push_back(entry);
    }
    return entries;
}

std::string ValidRasEntriesText(const std::vector<AllowedConnectionRow>& rows)
{
    std::string text;
    for (const AllowedConnectionRow& row : rows)
        if (FieldsFit({&row.name, &row.number}, IsListField, "ValidRasEntries"))
            text += row.name + kSeparator + row.number + kSeparator + std::to_string(row.flag) + kSeparator + "\n";
    return text;
}

std::string ValidRasNumbersText(const std::vector<CRasEntrySettings>& rows)
{
    std::string text;
    for (const CRasEntrySettings& row : rows)
        if (FieldsFit({&row.GetName(), &row.GetNumber()}, IsListField, "ValidRasNumbers"))
            text += row.GetName() + kSeparator + row.GetNumber() + kSeparator + "\n";
    return text;
}

std::string DialerPreselectionText(const std::vector<PrefixRow>& rows)
{
    std::string text;
    for (const PrefixRow& row : rows)
        if (FieldsFit({&row.prefix}, IsPrefixField, "DialerPreselection") &&
            FieldsFit({&row.description}, IsPrefixDescription, "DialerPreselection"))
            text += row.prefix + "," + row.description + "\n";
    return text;
}

std::string AlwaysAllowText(const std::string& name, const std::string& number,
                            const std::vector<CRasEntrySettings>& allowed)
{
    std::vector<AllowedConnectionRow> rows{{name, number, 1}};
    for (const CRasEntrySettings& entry : allowed)
        if (entry.GetName() != name || entry.GetNumber() != number)
            rows.push_back({entry.GetName(), entry.GetNumber(), 1});
    return ValidRasEntriesText(rows);
}

void StoreProtected(CSettings& settings, const std::string& name, const std::string& text,
                    void (CSettings::*apply)(std::string))
{
    const std::string signedText = CSettings::SignText(text);
    if (apply)
        (settings.*apply)(signedText);
    settings.WriteProtectedValue(name, settings.GetKeyString(), signedText);
}

bool ReadSignedProtected(CSettings& settings, const std::string& name, std::string& text)
{
    std::string stored;
    if (!settings.ReadProtectedValue(name, settings.GetKeyString(), stored) || !CSettings::CheckSignedValue(stored))
        return false;
    text = stored;
    return true;
}

}  // namespace protection
