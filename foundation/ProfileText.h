#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The two pieces of the Windows text platform that the string table needs:
// reading one value of an INI file the way GetPrivateProfileString does, and
// the Windows-1252 code page of the files beside the program. Kept in one
// place so they can move onto the platform's INI reader and code-page
// converter without touching their callers.
namespace foundation {

// The value, or the empty text when the file, the section or the key is
// missing. Sections and keys compared without regard to ASCII case, the
// first match wins, blanks around the value removed, one pair of matching
// quotes around it dropped; the result is cut to maxChars bytes.
std::string ReadProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                              size_t maxChars);

std::string Cp1252ToUtf8(std::string_view bytes);
// Characters without a Windows-1252 byte become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

}  // namespace foundation
