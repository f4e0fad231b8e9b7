#include "online/InstallFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/Trace.h"
#include "platform/Clock.h"

namespace {

// The file system stamps a file with the real time, but its age is read
// against the machine's clock (the tariff file's decides on the update
// offer and the stale-tariff warning): a file loaded just now must be new
// on a clock that was set forward or runs faster, as it would be where the
// system stamps files with the machine's own time.
void StampWithMachineTime(const std::filesystem::path& file)
{
    using namespace std::chrono;
    const nanoseconds since = duration_cast<nanoseconds>(platform::clock::Now().time_since_epoch());
    const timespec stamp{static_cast<time_t>(duration_cast<seconds>(since).count()),
                         static_cast<long>((since % seconds(1)).count())};
    const timespec times[2] = {stamp, stamp};
    if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
        TraceMessage("%s: Dateizeit nicht gesetzt: %s", file.c_str(), std::strerror(errno));
}

}  // namespace

bool InstallDownloadedFile(const std::filesystem::path& download, const std::filesystem::path& target)
{
    if (std::rename(download.c_str(), target.c_str()) != 0) {
        TraceMessage("%s kann nicht durch %s ersetzt werden: %s", target.c_str(), download.c_str(), std::strerror(errno));
        return false;
    }
    StampWithMachineTime(target);
    return true;
}
