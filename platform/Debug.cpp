/*
 * Hands each text to the installed sink or, without one, writes it to standard error. The sink
 * runs under the lock, so it must not call back in here.
 */
#include "platform/Debug.h"

#include <mutex>

#include <unistd.h>

namespace platform {
namespace {

std::mutex g_lock;
std::function<void(const std::string&)>& Sink()
{
    // Never freed, so output during static destruction still finds it.
    static auto* sink = new std::function<void(const std::string&)>;
    return *sink;
}

}  // namespace

void DebugOutput(const std::string& text)
{
    std::lock_guard lock(g_lock);
    if (Sink()) {
        Sink()(text);
        return;
    }
    ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    (void)n;
}

void SetDebugSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(g_lock);
    Sink() = std::move(sink);
}

}  // namespace platform
