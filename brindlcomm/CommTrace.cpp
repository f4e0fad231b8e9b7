#include "brindlcomm/CommTrace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include <unistd.h>

#include "platform/Folders.h"

namespace {

std::mutex g_lock;
bool g_on = false;
std::string g_file;

}  // namespace

extern "C" void BrindlCommSetTrace(int traceOn, const char* traceFile)
{
    std::lock_guard lock(g_lock);
    g_on = traceOn != 0 && traceFile && *traceFile;
    g_file = traceFile ? traceFile : "";
}

namespace brindlcomm {

void Trace(const char* format, ...)
{
    std::lock_guard lock(g_lock);
    if (!g_on)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const std::string line = std::string("BrindlComm: ") + text + "\r\n";
    const int fd = platform::OpenOwnLogForAppend(g_file);
    if (fd < 0)
        return;
    // One write, so lines of several threads do not interleave.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace brindlcomm
