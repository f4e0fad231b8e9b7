#include "foundation/InternetLibraries.h"

#include <mutex>

namespace internet_libraries {
namespace {

std::mutex g_lock;
// Between Load and Free the SSL libraries are there for whoever asks; each
// is loaded at the first request, so a run that never hashes a request nor
// opens a secure connection does not carry them (some 2 MB resident).
bool g_wanted = false;
platform::LibraryHandle g_ssl = nullptr;
platform::LibraryHandle g_crypto = nullptr;

platform::LibraryHandle Bound(platform::LibraryHandle& handle, const char* name)
{
    std::lock_guard lock(g_lock);
    if (!handle && g_wanted)
        handle = platform::LoadLibrary(name);
    return handle;
}

}  // namespace

bool Load()
{
    platform::LibraryHandle wininet = platform::LoadLibrary("WININET.DLL");
    bool present = wininet != nullptr;
    platform::FreeLibrary(wininet);

    std::lock_guard lock(g_lock);
    g_wanted = true;
    return present;
}

void Free()
{
    std::lock_guard lock(g_lock);
    platform::FreeLibrary(g_ssl);
    platform::FreeLibrary(g_crypto);
    g_ssl = nullptr;
    g_crypto = nullptr;
    g_wanted = false;
}

platform::LibraryHandle Ssl() { return Bound(g_ssl, "ssleay32.dll"); }

platform::LibraryHandle Crypto() { return Bound(g_crypto, "libeay32.dll"); }

}  // namespace internet_libraries
