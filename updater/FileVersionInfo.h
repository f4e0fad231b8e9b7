#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

// The version record of an installed program or library. Windows keeps it
// as a resource; our ELF deliverables carry a section ".kelpo_version" that
// the build writes (cmake/VersionRecord.cmake), fixed fields of NUL-padded
// text after the magic "KELPOVR\0":
//   translation[16]      language and code page as eight hex digits ("040704b0")
//   fileVersion[64]      "3,2,1,7"
//   productVersion[64]   "3.2.1.7"
//   fileDescription[128]
//   productName[64]
//   originalFilename[64]
// The values are read as "\StringFileInfo\<translation>\<name>".
class CFileVersionInfo {
public:
    CFileVersionInfo() = default;
    virtual ~CFileVersionInfo() = default;

    // True when the file carries a version record with a translation.
    bool Open(const std::filesystem::path& file);
    // "FileVersion", "FileDescription", "ProductVersion", "ProductName",
    // "OriginalFilename"; empty when missing.
    std::string GetString(const std::string& name) const;
    // "\StringFileInfo\040704b0\".
    const std::string& GetPrefix() const { return m_prefix; }

private:
    std::string m_fileName;
    std::string m_prefix;
    std::map<std::string, std::string> m_data;  // full query path -> text
};

// Where a file's version record lies: the offset of the section in the file.
// None when the file is no ELF file of ours or is damaged.
std::optional<uint64_t> FindVersionRecord(const std::filesystem::path& file);

// Rewrites FileVersion ("," between the numbers) and ProductVersion ("."),
// given in either form, in the file's record; for feeds and tests that need
// a copy of a build with another version. False when the file has no record.
bool SetFileVersion(const std::filesystem::path& file, const std::string& version);
