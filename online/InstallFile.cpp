#include "online/InstallFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/Trace.h"

bool InstallDownloadedFile(const std::filesystem::path& download, const std::filesystem::path& target)
{
    if (std::rename(download.c_str(), target.c_str()) != 0) {
        TraceMessage("%s kann nicht durch %s ersetzt werden: %s", target.c_str(), download.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}
