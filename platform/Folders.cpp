/*
 * Answers questions about the machine (disk space, names, GUIDs, file times, module paths) and
 * does careful file work. The disk, GUID and name queries look first in machine.ini under the
 * platform root, which can fix the values or make a query fail, and only then ask the system. The
 * settings are loaded again for each query, so nothing is cached between calls. Failures come back
 * as an empty optional, path or string, as false, or as -1.
 */
#include "platform/Folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/Env.h"
#include "platform/Ini.h"
#include "platform/Text.h"

namespace platform {
namespace {

IniFile MachineSettings() { return IniFile::FromFile(PlatformRoot() / "machine.ini"); }

// Larger counts stop at the highest 32-bit value instead of wrapping round to a small one.
uint32_t Saturate32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

// write may take only part of the bytes or be interrupted by a signal, so this goes on from where
// it stopped.
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// More than a question: a folder of ours that is open to others is closed to them. Mode 0755
// leaves 055 under the mask, so it becomes 0700. lstat does not follow a symbolic link, so a link
// in the folder's place is refused.
bool IsPrivateFolder(const std::filesystem::path& folder)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

std::filesystem::path TempFolder()
{
    std::filesystem::path folder = XdgRuntimeDir() / "tmp";
    // MakePrivateFolder accepts a folder that is already there, whoever owns it, so the second
    // check is needed.
    if (!MakePrivateFolder(folder) || !IsPrivateFolder(folder))
        return {};
    return folder;
}

// Creates an empty file and leaves it in place, which reserves the name; removing it is up to the
// caller.
std::filesystem::path CreateTempFile(const std::filesystem::path& folder, const std::string& prefix)
{
    if (folder.empty())
        return {};
    std::string name = (folder / (prefix.substr(0, 3) + "XXXXXX.tmp")).string();
    // The X's are replaced in the string itself. 4 is the length of ".tmp", which has to stay:
    // "setup" gives "set", six random characters and ".tmp".
    int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    return name;
}

// An empty file gives an empty string, while nullopt means that it could not be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// Readers see the old contents or the new, not a mixture. The temporary file lies in the same
// folder because rename cannot move a file to another file system.
bool WriteFileAtomically(const std::filesystem::path& file, const std::string& bytes, unsigned mode)
{
    std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string temp = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    struct stat st {};
    // A file that is being replaced passes on its permissions; the mode given counts only for a
    // new one.
    if (::stat(file.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    // Synced before the rename, so that a crash does not leave the final name on a file whose data
    // never reached the disk.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    // close comes first in the expression, so the descriptor is closed even after a failed write,
    // and its own error counts too.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Returns a descriptor that the caller closes, or -1. A symbolic link in the last part of the path
// is refused. Type and owner are checked on the open descriptor, not on the path, so they hold for
// the very file that will be written.
int OpenOwnLogForAppend(const std::filesystem::path& file)
{
    // Non-blocking: a pipe left in the file's place would hold the open
    // until someone reads it; regular files are not affected.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Maps drive C to the root: "C:\Temp\x" gives "/Temp/x", and "C:" alone gives "/". Other drive
// letters and an empty text give nullopt, and a path without a drive passes unchanged.
std::optional<std::filesystem::path> DrivePath(const std::string& windowsRoot)
{
    if (windowsRoot.empty())
        return std::nullopt;
    bool hasDrive = windowsRoot.size() >= 2 && windowsRoot[1] == ':' &&
                    ((windowsRoot[0] >= 'a' && windowsRoot[0] <= 'z') || (windowsRoot[0] >= 'A' && windowsRoot[0] <= 'Z'));
    if (!hasDrive)
        return std::filesystem::path(windowsRoot);
    if (windowsRoot[0] != 'c' && windowsRoot[0] != 'C')
        return std::nullopt;
    std::string rest = windowsRoot.substr(2);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return std::filesystem::path("/") / std::filesystem::path(rest).relative_path();
}

std::optional<DiskFreeSpace> GetDiskFreeSpace(const std::string& root)
{
    std::optional<std::filesystem::path> path = DrivePath(root);
    if (!path)
        return std::nullopt;
    IniFile machine = MachineSettings();
    if (machine.getInt("Disk", "Unavailable", 0))
        return std::nullopt;
    DiskFreeSpace space;
    if (machine.hasKey("Disk", "FreeClusters")) {
        space.sectorsPerCluster = static_cast<uint32_t>(machine.getInt("Disk", "SectorsPerCluster", 8));
        space.bytesPerSector = static_cast<uint32_t>(machine.getInt("Disk", "BytesPerSector", 512));
        space.freeClusters = static_cast<uint32_t>(machine.getInt("Disk", "FreeClusters", 0));
        space.totalClusters = static_cast<uint32_t>(
            machine.getInt("Disk", "TotalClusters", static_cast<int>(std::max<uint32_t>(space.freeClusters, 1000000))));
        return space;
    }
    struct statvfs vfs {};
    if (::statvfs(path->c_str(), &vfs) != 0)
        return std::nullopt;
    // The block counts are in units of f_frsize; f_bsize stands in when that is zero.
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    space.bytesPerSector = 512;
    // A unit of 4096 gives 8 sectors of 512 bytes. At least one sector, so that the divisions
    // below have no zero divisor.
    space.sectorsPerCluster = static_cast<uint32_t>(std::max<uint64_t>(1, unit / 512));
    uint64_t cluster = uint64_t(space.sectorsPerCluster) * space.bytesPerSector;
    // Uses the blocks open to ordinary users, without those reserved for root.
    space.freeClusters = Saturate32(uint64_t(vfs.f_bavail) * unit / cluster);
    space.totalClusters = Saturate32(uint64_t(vfs.f_blocks) * unit / cluster);
    return space;
}

std::optional<DiskFreeSpaceEx> GetDiskFreeSpaceEx(const std::string& root)
{
    std::optional<std::filesystem::path> path = DrivePath(root);
    if (!path)
        return std::nullopt;
    IniFile machine = MachineSettings();
    // Fixed values go through GetDiskFreeSpace, so both functions tell the same story. The cluster
    // size is 64 bits wide, which keeps the products from being cut to 32.
    if (machine.hasKey("Disk", "FreeClusters") || machine.getInt("Disk", "Unavailable", 0)) {
        std::optional<DiskFreeSpace> fixed = GetDiskFreeSpace(root);
        if (!fixed)
            return std::nullopt;
        uint64_t cluster = uint64_t(fixed->sectorsPerCluster) * fixed->bytesPerSector;
        return DiskFreeSpaceEx{fixed->freeClusters * cluster, fixed->totalClusters * cluster,
                               fixed->freeClusters * cluster};
    }
    struct statvfs vfs {};
    if (::statvfs(path->c_str(), &vfs) != 0)
        return std::nullopt;
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    return DiskFreeSpaceEx{uint64_t(vfs.f_bavail) * unit, uint64_t(vfs.f_blocks) * unit, uint64_t(vfs.f_bfree) * unit};
}

std::optional<Guid> CreateGuid()
{
    if (MachineSettings().getInt("Guid", "Unavailable", 0))
        return std::nullopt;
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may be interrupted or deliver fewer bytes than asked, so it is called until all 16
    // are there.
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        got += static_cast<size_t>(n);
    }
    Guid g;
    g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    // Version 4 (random) in the high nibble, the RFC 4122 variant in data4[0].
    g.data3 = static_cast<uint16_t>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);
    std::copy(bytes + 8, bytes + 16, g.data4.begin());
    // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF.
    g.data4[0] = static_cast<uint8_t>((g.data4[0] & 0x3F) | 0x80);
    return g;
}

std::string GuidText(const Guid& g)
{
    // The text takes 38 characters and a closing zero, which fits in 40.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

std::string UserName()
{
    IniFile machine = MachineSettings();
    // The key's presence decides, not its value, so an empty entry gives an empty user name.
    if (machine.hasKey("Names", "UserName"))
        return machine.getString("Names", "UserName", "");
    std::string buffer(16384, '\0');
    passwd pw {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    for (const char* var : {"USER", "LOGNAME"}) {
        if (const char* v = std::getenv(var); v && *v)
            return v;
    }
    return {};
}

std::string ComputerName()
{
    IniFile machine = MachineSettings();
    if (machine.hasKey("Names", "ComputerName"))
        return machine.getString("Names", "ComputerName", "");
    char host[256] = {};
    // One byte is held back so that the text ends in a zero even when the name fills the rest.
    if (::gethostname(host, sizeof host - 1) != 0)
        return {};
    std::string name(host);
    name = name.substr(0, name.find('.'));
    // Fifteen characters is the limit of a NetBIOS name: "my-long-hostname-1.lan" loses its domain
    // and becomes "MY-LONG-HOSTNAM".
    return AsciiUpper(name.substr(0, 15));
}

// Packs a time, taken as UTC, into the two 16-bit DOS words. 2024-03-15 13:45:31 gives the date
// 44<<9 | 3<<5 | 15 = 22639 and the time 13<<11 | 45<<5 | 15 = 28079. Seconds are stored in steps
// of two, so the odd one is lost.
std::optional<DosDateTime> ToDosDateTime(int64_t unixSeconds)
{
    if (unixSeconds < 0)
        return std::nullopt;
    time_t t = static_cast<time_t>(unixSeconds);
    std::tm tm {};
    if (!::gmtime_r(&t, &tm))
        return std::nullopt;
    int year = tm.tm_year + 1900;
    // The year has seven bits counted from 1980, which ends at 1980 + 127 = 2107.
    if (year < 1980 || year > 2107)
        return std::nullopt;
    DosDateTime dos;
    dos.date = static_cast<uint16_t>((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    dos.time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return dos;
}

std::optional<int64_t> FileLastWriteTime(const std::filesystem::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<int64_t>(st.st_mtime);
}

std::optional<DosDateTime> FileLastWriteDosDateTime(const std::filesystem::path& file)
{
    std::optional<int64_t> t = FileLastWriteTime(file);
    return t ? ToDosDateTime(*t) : std::nullopt;
}

std::filesystem::path ExecutableFile()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

// Finds the file of the shared library or program that contains the address; a null or unknown
// address gives an empty path.
std::filesystem::path ModuleFileOf(const void* address)
{
    Dl_info info {};
    link_map* map = nullptr;
    if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return {};
    // The executable's own entry carries no file name, only argv[0].
    if (!map || !map->l_name || map->l_name[0] == '\0')
        return ExecutableFile();
    std::error_code ec;
    // The loader's name may be relative or lead through links. If it cannot be resolved, it is
    // returned as it stands.
    std::filesystem::path file = std::filesystem::canonical(map->l_name, ec);
    return ec ? std::filesystem::path(map->l_name) : file;
}

std::filesystem::path WindowsFolder()
{
    const std::filesystem::path folder = PlatformRoot() / "windows";
    MakePrivateFolder(folder, 0755);
    return folder;
}

std::filesystem::path SystemFolder()
{
    const std::filesystem::path folder = WindowsFolder() / "system32";
    MakePrivateFolder(folder, 0755);
    return folder;
}

}  // namespace platform
