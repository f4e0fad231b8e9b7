#include "foundation/InternetLibraries.h"

#include <mutex>

namespace internet_libraries {
namespace {

std::mutex g_lock;
platform::LibraryHandle g_ssl = nullptr;
platform::LibraryHandle g_crypto = nullptr;

}  // namespace

bool Load()
{
    platform::LibraryHandle wininet = platform::LoadLibrary("WININET.DLL");
    bool present = wininet != nullptr;
    platform::FreeLibrary(wininet);

    std::lock_guard lock(g_lock);
    if (!g_ssl)
        g_ssl = platform::LoadLibrary("ssleay32.dll");
    if (!g_crypto)
        g_crypto = platform::LoadLibrary("libeay32.dll");
    return present;
}

void Free()
{
    std::lock_guard lock(g_lock);
    platform::FreeLibrary(g_ssl);
    platform::FreeLibrary(g_crypto);
    g_ssl = nullptr;
    g_crypto = nullptr;
}

platform::LibraryHandle Ssl()
{
    std::lock_guard lock(g_lock);
    return g_ssl;
}

platform::LibraryHandle Crypto()
{
    std::lock_guard lock(g_lock);
    return g_crypto;
}

}  // namespace internet_libraries
