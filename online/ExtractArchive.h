#pragma once

#include <cstdint>
#include <string>

// What an archive may unpack to, all entries together: no banner set comes
// near it, and an archive beyond it would fill the disk.
inline constexpr uint64_t kMaxExtractedBytes = 64u << 20;

// What the unpacking asks of the thread it runs for: whether that thread is
// closing (the unpacking then stops) and whether a target folder may be
// emptied before the new set goes in.
class ArchiveOwner {
public:
    virtual ~ArchiveOwner() = default;
    virtual bool IsClosing() const = 0;
    virtual bool IsGuardedFolder(const std::string& folder) const = 0;
};

// Unpacks "downloadFolder/fileName" (a ZIP archive) into targetFolder,
// keeping the stored paths. True when every entry was extracted. An archive
// with an entry that would land outside the target (a "..", an absolute
// path, a link) or that names more than kMaxExtractedBytes is refused
// before anything is touched. owner may be null
// (nothing is emptied then, and nothing stops the unpacking).
bool ExtractArchive(const std::string& downloadFolder, const std::string& fileName, const std::string& targetFolder,
                    const ArchiveOwner* owner);

// Asked between the pieces of every entry; false stops the unpacking.
bool ExtractCallback(const ArchiveOwner* owner);
