#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// Folders, files and the small facts about the machine that the Windows
// programs ask the system for: the temporary folder and unique temporary
// files, free disk space, GUIDs, the user and computer name, file times and
// module file names.
//
// Tests fix what a real machine cannot be made to answer in "machine.ini"
// under PLATFORM_ROOT:
//   [Disk]     FreeClusters, TotalClusters, SectorsPerCluster, BytesPerSector,
//              Unavailable=1 (no drive answers)
//   [Guid]     Unavailable=1 (no GUID can be made)
//   [Names]    UserName, ComputerName (an empty value: unavailable)
namespace platform {

// The user's private temporary folder (mode 0700, owned by the user),
// created on first use. Empty when no such folder can be had; never a shared
// or foreign folder.
std::filesystem::path TempFolder();

// A folder that is ours alone: a real folder (not a link to one), owned by
// us, reachable by nobody else. A looser mode of our own folder is tightened.
bool IsPrivateFolder(const std::filesystem::path& folder);

// GetTempFileName with a zero unique number: creates a new empty file
// (mode 0600) in `folder` named by the first three characters of `prefix`,
// six random characters and ".tmp". Empty on failure.
std::filesystem::path CreateTempFile(const std::filesystem::path& folder, const std::string& prefix);

// The whole file, or none when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);
// Writes the file whole: a temporary file beside it, flushed, renamed over
// it, so a reader sees the old or the new content and never a part. An
// existing file keeps its mode; a new one gets `mode`.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes, unsigned mode = 0600);

// Opens a log file to append to, made with mode 0600 when new. A link in
// the file's place, or a file another user made (a log path in a folder
// every user may write), is refused: -1.
int OpenOwnLogForAppend(const std::filesystem::path& file);

// The folder a Windows drive root stands for: "c:\" is the root of the file
// system, other drives do not exist. A path without a drive letter is taken as is.
std::optional<std::filesystem::path> DrivePath(const std::string& windowsRoot);

struct DiskFreeSpace {
    uint32_t sectorsPerCluster = 0;
    uint32_t bytesPerSector = 0;
    uint32_t freeClusters = 0;   // clusters the user may still fill, saturated at 32 bits
    uint32_t totalClusters = 0;
};
struct DiskFreeSpaceEx {
    uint64_t freeBytesAvailable = 0;  // to this user
    uint64_t totalBytes = 0;
    uint64_t totalFreeBytes = 0;
};
std::optional<DiskFreeSpace> GetDiskFreeSpace(const std::string& root);
std::optional<DiskFreeSpaceEx> GetDiskFreeSpaceEx(const std::string& root);

// CoCreateGuid: a random (version 4) GUID.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};
};
std::optional<Guid> CreateGuid();
// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidText(const Guid& guid);

// The login name of the user, and the computer's name as Windows gives it
// (host name up to the first dot, upper case, at most 15 characters).
// Empty when unavailable.
std::string UserName();
std::string ComputerName();

// The MS-DOS date and time of a moment taken as it is (no time-zone change),
// as FileTimeToDosDateTime does with a file's UTC time. None before 1980 or
// after 2107.
struct DosDateTime {
    uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
    uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
};
std::optional<DosDateTime> ToDosDateTime(int64_t unixSeconds);
// The last-write time of a file in UTC, as DOS date and time.
std::optional<DosDateTime> FileLastWriteDosDateTime(const std::filesystem::path& file);
// The last-write time in seconds since 1970, UTC.
std::optional<int64_t> FileLastWriteTime(const std::filesystem::path& file);

// GetModuleFileName: the running executable, or the shared object that
// holds `address` (the executable when the address lies in it). Empty when unknown.
std::filesystem::path ExecutableFile();
std::filesystem::path ModuleFileOf(const void* address);

// GetWindowsDirectory and GetSystemDirectory: folders of the machine under
// PLATFORM_ROOT ("windows", "windows/system32"), made on first use.
std::filesystem::path WindowsFolder();
std::filesystem::path SystemFolder();

}  // namespace platform
