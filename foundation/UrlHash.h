#pragma once

#include <string>
#include <string_view>

// The signed-request hash: the first 12 Base64 characters of the HMAC-MD5
// of the data under the key. HMAC and the MD5 digest come from the SSL crypto
// library that start-up keeps loaded; without it the hash is empty.
class CUrlHash {
public:
    // Binds "HMAC" and "EVP_md5" by name when the crypto library is loaded.
    CUrlHash();

    void GetHash(std::string& out, std::string_view key, std::string_view data) const;
};
