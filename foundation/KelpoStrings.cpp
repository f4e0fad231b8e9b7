#include "foundation/KelpoStrings.h"

#include <string_view>

#include "foundation/WindowsVersion.h"
#include "platform/Env.h"
#include "platform/Ini.h"
#include "platform/Text.h"

extern const char* const kBuiltinStringTableText;
extern const std::size_t kBuiltinStringTableSize;

namespace {

constexpr size_t kMaxStringChars = 4095;
constexpr size_t kMaxLocalisationChars = 255;

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The language file's escapes, one pass each in this order, as the texts
// in the field were written for.
void ApplyEscapes(std::string& text)
{
    ReplaceAll(text, "\\n", "\n");
    ReplaceAll(text, "\\r", "\r");
    ReplaceAll(text, "\\t", "\t");
    ReplaceAll(text, "\\\\b", "\\b");
    ReplaceAll(text, "\\\\v", "\\v");
    ReplaceAll(text, "\"\"", "\"");
    // The version is read from the machine at every call: asked only where
    // it matters, not at each of the start's hundred lookups.
    if (text.find("&&&") != std::string::npos && IsWin9x())
        ReplaceAll(text, "&&&", "&&");
}

std::string UnescapeTableText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == 'n' || next == 'r' || next == 't' || next == '\\') {
                out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

template <typename Visit>
void ForEachTableLine(Visit visit)
{
    std::string_view table(kBuiltinStringTableText, kBuiltinStringTableSize);
    while (!table.empty()) {
        size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || line.front() < '0' || line.front() > '9')
            continue;
        int id = 0;
        size_t pos = 0;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9')
            id = id * 10 + (line[pos++] - '0');
        std::string_view text = pos < line.size() ? line.substr(pos + 1) : std::string_view();
        visit(id, text);
    }
}

const std::map<int, std::string>& BuiltinTable()
{
    static const std::map<int, std::string> table = [] {
        std::map<int, std::string> t;
        ForEachTableLine([&](int id, std::string_view text) { t.emplace(id, UnescapeTableText(text)); });
        return t;
    }();
    return table;
}

// "1001:IDS_KEY" -> control id and key; false without a colon.
bool SplitControlEntry(const std::string& value, int& controlId, std::string& key)
{
    size_t colon = value.find(':');
    if (colon == std::string::npos)
        return false;
    controlId = 0;
    for (size_t i = 0; i < colon && value[i] >= '0' && value[i] <= '9'; ++i)
        controlId = controlId * 10 + (value[i] - '0');
    key = value.substr(colon + 1);
    return true;
}

}  // namespace

KelpoStrings::KelpoStrings() : m_folder(platform::ProgramFolder()), m_languageFiles{{"german", "strings.ge"}} {}

std::string KelpoStrings::MakeFilePath(const std::string& name) const
{
    std::string folder = m_folder.string();
    if (name.empty())
        return folder;
    if (name.front() == '\\' || name.front() == '/')
        return folder + "/" + name.substr(1);
    return folder + "/" + name;
}

std::string KelpoStrings::GetStringByKey(const std::string& key) const
{
    auto file = m_languageFiles.find(m_language);
    if (file == m_languageFiles.end())
        return {};
    std::string text =
        platform::GetPrivateProfileString("String Table", key, "", kMaxStringChars + 1, MakeFilePath(file->second));
    ApplyEscapes(text);
    return platform::Cp1252ToUtf8(text);
}

std::string KelpoStrings::GetString(int id) const
{
    std::string text = GetStringByKey(std::to_string(id));
    return text.empty() ? BuiltinString(id) : text;
}

void KelpoStrings::LocalizeDialog(DialogControls& window, const std::string& section) const
{
    const std::string file = MakeFilePath("kelpo.dat");
    auto read = [&](const std::string& key) {
        return platform::Cp1252ToUtf8(
            platform::GetPrivateProfileString(section, key, "", kMaxLocalisationChars + 1, file));
    };

    std::string title = read("Title");
    if (!title.empty())
        window.SetTitle(GetStringByKey(title));

    auto eachEntry = [&](const char* prefix, auto apply) {
        for (int n = 0;; ++n) {
            int controlId = 0;
            std::string key;
            if (!SplitControlEntry(read(prefix + std::to_string(n)), controlId, key))
                break;
            std::string text = GetStringByKey(key);
            if (!text.empty())
                apply(controlId, text);
        }
    };
    eachEntry("Text_", [&](int id, const std::string& text) { window.SetControlText(id, text); });
    eachEntry("Combo_", [&](int id, const std::string& text) { window.AddComboString(id, text); });
    eachEntry("List_", [&](int id, const std::string& text) { window.AddListString(id, text); });
}

std::string BuiltinString(int id)
{
    const auto& table = BuiltinTable();
    auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

std::map<int, int> BuiltinStringIdCounts()
{
    std::map<int, int> counts;
    ForEachTableLine([&](int id, std::string_view) { ++counts[id]; });
    return counts;
}
