#include "online/ExtractArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include <zip.h>

#include "foundation/Trace.h"
#include "platform/Library.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBufferSize = 65535;

// libzip is loaded at the first archive, not with the program: it pulls in
// the crypto and compression libraries, some 1.6 MB resident in every run
// for an unpacking that most runs never do.
struct ZipLibrary {
    decltype(&::zip_open) open = nullptr;
    decltype(&::zip_discard) discard = nullptr;
    decltype(&::zip_get_num_entries) numEntries = nullptr;
    decltype(&::zip_get_name) name = nullptr;
    decltype(&::zip_file_get_external_attributes) externalAttributes = nullptr;
    decltype(&::zip_stat_index) statIndex = nullptr;
    decltype(&::zip_fopen_index) openIndex = nullptr;
    decltype(&::zip_fread) read = nullptr;
    decltype(&::zip_fclose) close = nullptr;
};

// Null when libzip or one of its functions is missing; loaded once and kept.
const ZipLibrary* Zip()
{
    static const std::optional<ZipLibrary> loaded = []() -> std::optional<ZipLibrary> {
        void* library = ::dlopen(ZIP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = ::dlerror();
            TraceMessage("%s", why ? why : ZIP_LIBRARY " nicht ladbar");
            return std::nullopt;
        }
        ZipLibrary z;
        const bool complete = platform::BindProc(library, "zip_open", z.open) &&
                              platform::BindProc(library, "zip_discard", z.discard) &&
                              platform::BindProc(library, "zip_get_num_entries", z.numEntries) &&
                              platform::BindProc(library, "zip_get_name", z.name) &&
                              platform::BindProc(library, "zip_file_get_external_attributes", z.externalAttributes) &&
                              platform::BindProc(library, "zip_stat_index", z.statIndex) &&
                              platform::BindProc(library, "zip_fopen_index", z.openIndex) &&
                              platform::BindProc(library, "zip_fread", z.read) &&
                              platform::BindProc(library, "zip_fclose", z.close);
        if (!complete)
            TraceMessage("%s", platform::LastLibraryError().c_str());
        return complete ? std::optional(z) : std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

struct ZipCloser {
    void operator()(zip_t* z) const { Zip()->discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { Zip()->close(f); }
};

struct Entry {
    zip_uint64_t index = 0;
    std::vector<std::string> parts;
    bool folder = false;
};

// The stored name as path parts below the target, or false for a name that
// could leave it. Archives made on Windows may separate with backslashes.
bool SplitEntryName(std::string name, std::vector<std::string>& parts, bool& folder)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    if (name.empty() || name.front() == '/' || (name.size() > 1 && name[1] == ':'))
        return false;
    folder = name.back() == '/';
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return !parts.empty() || folder;
}

// Unix archivers record the file type in the upper half of the external
// attributes; anything but a plain file or folder (a link above all) is refused.
bool IsPlainEntry(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (Zip()->externalAttributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return true;
    const mode_t type = (attributes >> 16) & S_IFMT;
    return type == 0 || type == S_IFREG || type == S_IFDIR;
}

// Creates the folders of parts[0..count) below root, refusing any that is a link.
bool MakeFolders(const fs::path& root, const std::vector<std::string>& parts, size_t count)
{
    fs::path path = root;
    for (size_t i = 0; i < count; ++i) {
        path /= parts[i];
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(path, ec);
        if (fs::is_symlink(status))
            return false;
        if (fs::is_directory(status))
            continue;
        if (fs::exists(status) || !fs::create_directory(path, ec))
            return false;
    }
    return true;
}

// Empties the folder without following links: a link inside is removed,
// never what it points at.
bool EmptyFolder(const fs::path& folder)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(folder, ec);
    if (!fs::exists(status))
        return true;
    if (!fs::is_directory(status))
        return false;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        fs::remove_all(item.path(), ec);
        if (ec)
            return false;
    }
    return !ec;
}

// The unpacked size the archive names for the entry; none when it names none.
std::optional<zip_uint64_t> StatedSize(zip_t* zip, zip_uint64_t index)
{
    zip_stat_t stat;
    if (Zip()->statIndex(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return stat.size;
}

// budget: what the archive may still unpack to; a stream that runs beyond
// what its entry named fails here.
bool WriteEntry(zip_t* zip, const Entry& entry, const fs::path& target, const ArchiveOwner* owner,
                uint64_t& budget)
{
    std::unique_ptr<zip_file_t, ZipFileCloser> in(Zip()->openIndex(zip, entry.index, 0));
    if (!in)
        return false;
    const fs::path path = [&] {
        fs::path p = target;
        for (const auto& part : entry.parts)
            p /= part;
        return p;
    }();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<char> buffer(kBufferSize);
    bool ok = true;
    while (ok) {
        if (!ExtractCallback(owner)) {
            ok = false;
            break;
        }
        const zip_int64_t n = Zip()->read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
        } else if (n == 0) {
            break;
        } else if (static_cast<uint64_t>(n) > budget) {
            ok = false;
        } else {
            budget -= static_cast<uint64_t>(n);
            for (zip_int64_t done = 0; ok && done < n;) {
                const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR)
                    continue;
                ok = w > 0;
                done += w > 0 ? w : 0;
            }
        }
    }
    ok = ::close(fd) == 0 && ok;
    return ok;
}

}  // namespace

bool ExtractCallback(const ArchiveOwner* owner)
{
    return !(owner && owner->IsClosing());
}

bool ExtractArchive(const std::string& downloadFolder, const std::string& fileName, const std::string& targetFolder,
                    const ArchiveOwner* owner)
{
    const fs::path archive = fs::path(downloadFolder) / fileName;
    const fs::path target(targetFolder);
    if (!Zip())
        return false;
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(Zip()->open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) {
        TraceMessage("Archiv %s nicht lesbar (%d)", archive.c_str(), error);
        return false;
    }
    const zip_int64_t count = Zip()->numEntries(zip.get(), 0);
    if (count < 0)
        return false;

    std::vector<Entry> entries;
    uint64_t stated = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = Zip()->name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        if (!name || !SplitEntryName(name, entry.parts, entry.folder) || !IsPlainEntry(zip.get(), entry.index)) {
            TraceMessage("Archiv %s: Eintrag %s abgelehnt", archive.c_str(), name ? name : "?");
            return false;
        }
        const std::optional<zip_uint64_t> size = StatedSize(zip.get(), entry.index);
        if (!size || *size > kMaxExtractedBytes - stated) {
            TraceMessage("Archiv %s: Eintrag %s zu groß", archive.c_str(), name);
            return false;
        }
        stated += *size;
        entries.push_back(std::move(entry));
    }

    if (owner && owner->IsGuardedFolder(targetFolder) && !EmptyFolder(target))
        return false;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec)))
        return false;
    fs::create_directories(target, ec);
    if (!fs::is_directory(target, ec))
        return false;

    uint64_t budget = stated;
    for (const Entry& entry : entries) {
        const size_t folders = entry.folder ? entry.parts.size() : entry.parts.size() - 1;
        if (!MakeFolders(target, entry.parts, folders))
            return false;
        if (!entry.folder && !WriteEntry(zip.get(), entry, target, owner, budget))
            return false;
    }
    return true;
}
