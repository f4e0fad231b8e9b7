#include "updater/FileVersionInfo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr char kSectionName[] = ".kelpo_version";
constexpr char kMagic[8] = {'K', 'E', 'L', 'P', 'O', 'V', 'R', '\0'};

struct Field {
    const char* name;
    size_t offset;
    size_t size;
};
// The layout the build writes; the magic takes the first eight bytes.
constexpr Field kTranslation{"Translation", 8, 16};
constexpr Field kFields[] = {
    {"FileVersion", 24, 64},     {"ProductVersion", 88, 64},    {"FileDescription", 152, 128},
    {"ProductName", 280, 64},    {"OriginalFilename", 344, 64},
};
constexpr size_t kRecordSize = 408;

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset)
{
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

struct SectionHeader {
    uint32_t name = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t type = 0;
};

// The section headers of a 32- or 64-bit little- or big-endian file of this
// machine's byte order; any size or offset that leaves the file is refused.
template <class Ehdr, class Shdr>
std::optional<uint64_t> FindSection(int fd, uint64_t fileSize)
{
    Ehdr header;
    if (!ReadAt(fd, &header, sizeof header, 0))
        return std::nullopt;
    if (header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    const uint64_t tableSize = uint64_t{header.e_shnum} * sizeof(Shdr);
    if (header.e_shoff > fileSize || tableSize > fileSize - header.e_shoff)
        return std::nullopt;
    std::vector<Shdr> table(header.e_shnum);
    if (!ReadAt(fd, table.data(), tableSize, header.e_shoff))
        return std::nullopt;
    const Shdr& names = table[header.e_shstrndx];
    if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset || names.sh_size > (1u << 24))
        return std::nullopt;
    std::string strings(names.sh_size, '\0');
    if (!ReadAt(fd, strings.data(), strings.size(), names.sh_offset))
        return std::nullopt;
    for (const Shdr& section : table) {
        if (section.sh_name >= strings.size() || section.sh_type == SHT_NOBITS)
            continue;
        if (std::strncmp(strings.c_str() + section.sh_name, kSectionName, strings.size() - section.sh_name) != 0)
            continue;
        if (section.sh_size < kRecordSize || section.sh_offset > fileSize ||
            kRecordSize > fileSize - section.sh_offset)
            return std::nullopt;
        return section.sh_offset;
    }
    return std::nullopt;
}

std::optional<std::string> ReadRecord(const std::filesystem::path& file)
{
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    std::optional<uint64_t> offset = FindVersionRecord(file);
    if (!offset)
        return std::nullopt;
    std::string record(kRecordSize, '\0');
    if (!ReadAt(fd.get(), record.data(), record.size(), *offset) || std::memcmp(record.data(), kMagic, 8) != 0)
        return std::nullopt;
    return record;
}

std::string FieldText(const std::string& record, const Field& field)
{
    const char* start = record.data() + field.offset;
    return std::string(start, strnlen(start, field.size));
}

}  // namespace

std::optional<uint64_t> FindVersionRecord(const std::filesystem::path& file)
{
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    const off_t end = ::lseek(fd.get(), 0, SEEK_END);
    unsigned char ident[EI_NIDENT];
    if (end <= 0 || !ReadAt(fd.get(), ident, sizeof ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    const bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    if (ident[EI_DATA] != (littleEndian ? ELFDATA2LSB : ELFDATA2MSB))
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return FindSection<Elf64_Ehdr, Elf64_Shdr>(fd.get(), static_cast<uint64_t>(end));
    if (ident[EI_CLASS] == ELFCLASS32)
        return FindSection<Elf32_Ehdr, Elf32_Shdr>(fd.get(), static_cast<uint64_t>(end));
    return std::nullopt;
}

bool CFileVersionInfo::Open(const std::filesystem::path& file)
{
    m_fileName.clear();
    m_prefix.clear();
    m_data.clear();
    std::optional<std::string> record = ReadRecord(file);
    if (!record)
        return false;
    const std::string translation = FieldText(*record, kTranslation);
    if (translation.size() != 8 ||
        !std::all_of(translation.begin(), translation.end(), [](char c) { return std::isxdigit(c) != 0; }))
        return false;
    m_prefix = "\\StringFileInfo\\" + translation + "\\";
    m_data["\\VarFileInfo\\Translation"] = translation;
    for (const Field& field : kFields)
        m_data[m_prefix + field.name] = FieldText(*record, field);
    m_fileName = file.string();
    return true;
}

std::string CFileVersionInfo::GetString(const std::string& name) const
{
    auto it = m_data.find(m_prefix + name);
    return it == m_data.end() ? std::string() : it->second;
}

bool SetFileVersion(const std::filesystem::path& file, const std::string& version)
{
    std::optional<uint64_t> offset = FindVersionRecord(file);
    if (!offset || version.size() >= 64)
        return false;
    std::string commas = version, dots = version;
    std::replace(commas.begin(), commas.end(), '.', ',');
    std::replace(dots.begin(), dots.end(), ',', '.');
    Fd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    for (const auto& [field, text] : {std::pair{kFields[0], commas}, std::pair{kFields[1], dots}}) {
        std::string bytes(field.size, '\0');
        bytes.replace(0, text.size(), text);
        if (::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(*offset + field.offset)) !=
            static_cast<ssize_t>(bytes.size()))
            return false;
    }
    return true;
}
