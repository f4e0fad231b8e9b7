#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

// A key and everything below it as text: what the platform-reg tool shows
// and what a crash report gets of the program's settings.
namespace platform::registry {

// Lower-case hex digits, two per byte.
std::string HexText(std::string_view bytes);
// A value's name: "@" for the default value, text in quotes with C escapes,
// "hex:..." for bytes that are no printable UTF-8.
std::string NameText(const std::string& name);
// "sz:\"...\"", "expand_sz:...", "multi_sz:\"a\",\"b\"", "dword:N (0x...)",
// "binary:..." or "typeN:..." for any other type.
std::string ValueText(const Value& value);
// The strings of a multi-string value, up to its empty one.
std::vector<std::string> SplitMulti(const std::string& data);
// The little-endian number of up to four bytes.
uint32_t DwordOf(const std::string& data);

struct KeyExport {
    std::string text;
    // Keys below that could not be opened (left out of the text).
    std::vector<std::string> unreadable;
};

// "[ROOT\path]" with a line "name=value" per value, then each key below
// after an empty line. keep (when given) decides per value name. The
// status of opening the key itself; nothing is exported when it fails.
int32_t ExportKey(HKEY root, const std::string& subKey, KeyExport& out,
               const std::function<bool(const std::string& name)>& keep = {});

}  // namespace platform::registry
