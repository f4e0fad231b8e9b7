#include "foundation/ProtectedValues.h"

#include <utility>
#include <string_view>
#include <vector>

#include "foundation/Md5.h"
#include "foundation/Settings.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kSignatureSeparator = "*###*";
constexpr std::string_view kFieldSeparator = "\t\t\t";

// The premium-rate and service prefixes watched when no list of the user's is stored.
constexpr const char* kBuiltinPrefixes =
    "0190,\n0900,\n0180,\n0137,\n0088,\n0191,\n0192,\n0193,\n0194,\n0195,\n012,\n0700,\n118,\n ";

// The lines of a text; a last part without a line feed is no line.
std::vector<std::string_view> CompleteLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The fields of a line that are ended by a separator; what follows the last
// separator is dropped.
std::vector<std::string> TerminatedFields(std::string_view line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end = line.find(kFieldSeparator); end != std::string_view::npos;
         end = line.find(kFieldSeparator, start)) {
        fields.emplace_back(line.substr(start, end - start));
        start = end + kFieldSeparator.size();
    }
    return fields;
}

// Applies a level when its signature holds; else the level stays.
void ApplyLevel(std::string& signedText, int& level)
{
    if (CSettings::CheckSignedValue(signedText))
        level = platform::LeadingInt(signedText);
}

// A name enciphered to bytes becomes the zero-terminated registry name.
std::string ProtectedName(const std::string& name, const std::string& keyText)
{
    std::string enciphered;
    if (!CRegistryDeprecated::EncryptWithKeyText(keyText, name, enciphered))
        return {};
    return enciphered.substr(0, enciphered.find('\0'));
}

}  // namespace

void SplitAtLastComma(const std::string& text, std::string& first, std::string& second)
{
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos) {
        first = text;
        second.clear();
        return;
    }
    first = text.substr(0, comma);
    second = text.substr(comma + 1);
}

std::vector<std::vector<std::string>> ProtectedListLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    for (std::string_view line : CompleteLines(text))
        lines.push_back(TerminatedFields(line));
    return lines;
}

std::string GetDigitsOnly(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

// The raw digest taken as a zero-terminated text: it ends before the
// digest's first zero byte and may be empty.
std::string CSettings::Md5String(std::string_view text)
{
    Md5Context context;
    Md5Update(context, text.data(), text.size());
    unsigned char digest[kMd5Size];
    Md5Final(context, digest);
    size_t length = 0;
    while (length < kMd5Size && digest[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string CSettings::SignText(std::string_view text)
{
    return std::string(text) + std::string(kSignatureSeparator) + Md5String(text);
}

bool CSettings::CheckSignedValue(std::string& text)
{
    std::string signature = "xxxx";
    const size_t separator = text.find(kSignatureSeparator);
    if (separator != std::string::npos) {
        signature = text.substr(separator + kSignatureSeparator.size());
        text.resize(separator);
    }
    return Md5String(text) == signature;
}

void CSettings::SetConnectionWatch(std::string signedText) { ApplyLevel(signedText, m_connectionWatch); }
void CSettings::SetRasEntryWatch(std::string signedText) { ApplyLevel(signedText, m_rasEntryWatch); }
void CSettings::SetAutoStartWatch(std::string signedText) { ApplyLevel(signedText, m_autoStartWatch); }

void CSettings::SetValidRasEntries(std::string signedText)
{
    if (!CheckSignedValue(signedText))
        return;
    m_validRasEntries.clear();
    for (std::string_view line : CompleteLines(signedText)) {
        std::vector<std::string> fields = TerminatedFields(line);
        if (fields.size() == 3 && platform::LeadingInt(fields[2]) != 0)
            m_validRasEntries.emplace_back(fields[0], fields[1]);
    }
}

void CSettings::SetValidRasNumbers(std::string signedText)
{
    if (!CheckSignedValue(signedText))
        return;
    m_validRasNumbers.clear();
    for (std::string_view line : CompleteLines(signedText)) {
        std::vector<std::string> fields = TerminatedFields(line);
        if (fields.size() == 2)
            m_validRasNumbers.emplace_back(fields[0], fields[1]);
    }
}

void CSettings::SetDialerPreselection(std::string signedText)
{
    if (!CheckSignedValue(signedText))
        signedText = kBuiltinPrefixes;
    m_dialerPreselection.clear();
    for (std::string_view line : CompleteLines(signedText))
        m_dialerPreselection.emplace_back(line);
}

void CSettings::WriteProtectedValue(const std::string& name, const std::string& keyText,
                                    const std::string& signedText)
{
    std::string valueName = ProtectedName(name, keyText);
    std::string data;
    if (valueName.empty() || !EncryptWithKeyText(keyText, signedText, data))
        return;
    WriteProtectedBinary(data, valueName);
}

bool CSettings::ReadProtectedValue(const std::string& name, const std::string& keyText, std::string& text)
{
    std::string valueName = ProtectedName(name, keyText);
    if (valueName.empty())
        return false;
    std::string data;
    if (!ReadProtectedBinary(data, valueName) || data.empty())
        return false;
    // The data carries no terminator: its length is what was read.
    if (!DecryptWithKeyText(keyText, data))
        return false;
    text = data.substr(0, data.find('\0'));
    return true;
}

// The stored values by name with the setter that applies each, the three
// watch levels first.
const std::pair<const char*, void (CSettings::*)(std::string)> CSettings::kProtectedValues[5] = {
    {"ConnectionWatch", &CSettings::SetConnectionWatch}, {"RasEntryWatch", &CSettings::SetRasEntryWatch},
    {"AutoStartWatch", &CSettings::SetAutoStartWatch},   {"ValidRasEntries", &CSettings::SetValidRasEntries},
    {"ValidRasNumbers", &CSettings::SetValidRasNumbers},
};

void CSettings::LoadDialerProtection()
{
    std::string text;
    for (const auto& [name, apply] : kProtectedValues)
        if (ReadProtectedValue(name, m_keyText, text))
            (this->*apply)(text);
    // A missing prefix list fails its signature and falls back to the built-in one.
    if (!ReadProtectedValue("DialerPreselection", m_keyText, text))
        text.clear();
    SetDialerPreselection(text);
}

void CSettings::InitDialerProtection(std::vector<CAutostartValues>* knownAutostarts)
{
    SetAutostart(true, knownAutostarts);
    SetProviderTyp(true);
    const char* levels[] = {"3", "2", "0"};
    for (size_t i = 0; i < 3; ++i) {
        const auto& [name, apply] = kProtectedValues[i];
        const std::string signedText = SignText(levels[i]);
        (this->*apply)(signedText);
        WriteProtectedValue(name, m_keyText, signedText);
    }
}
