#include "foundation/UrlHash.h"

#include <atomic>

#include "foundation/Base64.h"
#include "foundation/InternetLibraries.h"

namespace {

using EvpMd5Function = const void* (*)();
using HmacFunction = unsigned char* (*)(const void* md, const void* key, int keyLength, const unsigned char* data,
                                        size_t dataLength, unsigned char* out, unsigned int* outLength);

// Program-wide: every hash object binds the same library.
std::atomic<EvpMd5Function> g_evpMd5{nullptr};
std::atomic<HmacFunction> g_hmac{nullptr};

}  // namespace

CUrlHash::CUrlHash()
{
    platform::LibraryHandle crypto = internet_libraries::Crypto();
    // Forget old bindings when the library has been freed since.
    g_hmac = reinterpret_cast<HmacFunction>(platform::GetProcAddress(crypto, "HMAC"));
    g_evpMd5 = reinterpret_cast<EvpMd5Function>(platform::GetProcAddress(crypto, "EVP_md5"));
}

void CUrlHash::GetHash(std::string& out, std::string_view key, std::string_view data) const
{
    out.clear();
    HmacFunction hmac = g_hmac;
    EvpMd5Function evpMd5 = g_evpMd5;
    if (!hmac || !evpMd5)
        return;
    unsigned char digest[kMd5Size];
    unsigned int length = 0;
    if (!hmac(evpMd5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), digest, &length) ||
        length != kMd5Size)
        return;
    out = Base64Encode(digest).substr(0, 12);
}
