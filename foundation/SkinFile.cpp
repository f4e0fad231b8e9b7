/*
 * Turns skin file text into a style sheet and a map of named objects. ReadSkinFile loads the file
 * and hands its folder on, and ParseSkinFile walks the lines with the current section as its
 * state, which decides whether a line is style text or a key. A line that cannot be read does not
 * end the parse, so the one failure reported to the caller is an unreadable file.
 */
#include "foundation/SkinFile.h"

#include <charconv>

#include "foundation/Trace.h"
#include "platform/Folders.h"
#include "platform/Text.h"

namespace {

constexpr std::string_view kObjectSection = "Object ";

// The section a header line opens: "Style", "Object NAME"; empty for a line
// that is no header.
std::string_view SectionHeader(std::string_view line)
{
    line = platform::TrimBlanks(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return {};
    std::string_view name = line.substr(1, line.size() - 2);
    // Blanks inside the brackets count: "[ Style ]" is no header, and neither is "[Object ]",
    // which has no name after the prefix.
    if (name == "Style" || (name.starts_with(kObjectSection) && name.size() > kObjectSection.size()))
        return name;
    return {};
}

std::optional<SkinRect> ParseRect(std::string_view text)
{
    int values[4];
    for (int i = 0; i < 4; ++i) {
        // from_chars does not skip leading blanks, so they go first. "0,0,120,40" passes;
        // "0,0,120" fails for want of a third comma, and a fifth number fails as left-over text.
        text = platform::TrimBlanks(text);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), values[i]);
        if (ec != std::errc())
            return std::nullopt;
        text.remove_prefix(static_cast<size_t>(end - text.data()));
        text = platform::TrimBlanks(text);
        if (i < 3) {
            if (text.empty() || text.front() != ',')
                return std::nullopt;
            text.remove_prefix(1);
        }
    }
    if (!text.empty())
        return std::nullopt;
    return SkinRect{values[0], values[1], values[2], values[3]};
}

}  // namespace

SkinFile ParseSkinFile(std::string_view text, const std::filesystem::path& folder)
{
    SkinFile skin;
    std::string section;
    int lineNumber = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // On a last line without a newline this steps past the text size, which ends the loop.
        pos = end + 1;
        ++lineNumber;
        if (line.ends_with('\r'))
            line.remove_suffix(1);

        if (std::string_view header = SectionHeader(line); !header.empty()) {
            section = header;
            // A repeated header goes on with the object already stored, and a header without keys
            // still leaves an empty object.
            if (section != "Style")
                skin.objects.try_emplace(section.substr(kObjectSection.size()));
            continue;
        }
        if (section == "Style") {
            skin.styleSheet.append(line).append("\n");
            continue;
        }
        std::string_view trimmed = platform::TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';')
            continue;
        size_t equals = trimmed.find('=');
        if (section.empty() || equals == std::string_view::npos) {
            TraceMessage("skin file line %d skipped", lineNumber);
            continue;
        }
        // The section can only be an object here, so cutting the prefix is valid: "Object Logo"
        // gives "Logo".
        SkinObject& object = skin.objects[section.substr(kObjectSection.size())];
        std::string_view key = platform::TrimBlanks(trimmed.substr(0, equals));
        std::string_view value = platform::TrimBlanks(trimmed.substr(equals + 1));
        if (platform::EqualsNoCase(key, "Image")) {
            object.image = folder / std::filesystem::path(std::string(value));
        } else if (platform::EqualsNoCase(key, "Rect")) {
            // A bad value also clears a rectangle set by an earlier line.
            object.rect = ParseRect(value);
            if (!object.rect)
                TraceMessage("skin file line %d: bad rectangle", lineNumber);
        } else {
            TraceMessage("skin file line %d: unknown key", lineNumber);
        }
    }
    return skin;
}

std::optional<SkinFile> ReadSkinFile(const std::filesystem::path& file)
{
    std::optional<std::string> text = platform::ReadWholeFile(file);
    if (!text)
        return std::nullopt;
    return ParseSkinFile(*text, file.parent_path());
}
