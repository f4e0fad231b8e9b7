#include "rasapi/Credentials.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "rasapi/Machine.h"
#include "rasapi/TextFile.h"

namespace rasapi {
namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

std::filesystem::path KeyFile() { return RasFolder() / "credentials.key"; }

// The machine's key, made on first use.
std::optional<std::string> MachineKey()
{
    if (auto key = ReadWholeFile(KeyFile()); key && key->size() == kKeySize)
        return key;
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
        return std::nullopt;
    if (!WriteWholeFile(KeyFile(), key, 0600))
        return std::nullopt;
    return key;
}

std::string ToHex(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::optional<std::string> FromHex(const std::string& text)
{
    if (text.size() % 2)
        return std::nullopt;
    std::string out;
    for (size_t i = 0; i < text.size(); i += 2) {
        auto v = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        int hi = v(text[i]), lo = v(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::optional<std::string> Seal(const std::string& key, const std::string& name, const std::string& plain)
{
    std::string nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return std::nullopt;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(plain.size(), '\0');
    std::string tag(kTagSize, '\0');
    int len = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key.data()),
                                        reinterpret_cast<const unsigned char*>(nonce.data())) == 1;
    // The entry name is bound in, so a password cannot be moved to another entry in the file.
    ok = ok && EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(name.data()),
                                 static_cast<int>(name.size())) == 1;
    ok = ok && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                                 reinterpret_cast<const unsigned char*>(plain.data()),
                                 static_cast<int>(plain.size())) == 1;
    ok = ok && EVP_EncryptFinal_ex(ctx, nullptr, &len) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return ToHex(nonce + out + tag);
}

std::optional<std::string> Open(const std::string& key, const std::string& name, const std::string& sealedHex)
{
    auto sealed = FromHex(sealedHex);
    if (!sealed || sealed->size() < kNonceSize + kTagSize)
        return std::nullopt;
    std::string nonce = sealed->substr(0, kNonceSize);
    std::string text = sealed->substr(kNonceSize, sealed->size() - kNonceSize - kTagSize);
    std::string tag = sealed->substr(sealed->size() - kTagSize);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(text.size(), '\0');
    int len = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                                        reinterpret_cast<const unsigned char*>(key.data()),
                                        reinterpret_cast<const unsigned char*>(nonce.data())) == 1;
    ok = ok && EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(name.data()),
                                 static_cast<int>(name.size())) == 1;
    ok = ok && EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                                 reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size())) == 1;
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx, nullptr, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return out;
}

}  // namespace

Credentials Credentials::Load()
{
    Credentials c;
    IniFile ini = IniFile::Parse(ReadWholeFile(CredentialsFile()).value_or(""));
    for (const IniSection& s : ini.sections) {
        if (const std::string* v = s.find("password"))
            c.m_sealed[Lower(s.name)] = *v;
    }
    return c;
}

bool Credentials::save() const
{
    IniFile ini;
    for (const auto& [name, sealed] : m_sealed)
        ini.sections.push_back({name, {{"password", sealed}}});
    return WriteWholeFile(CredentialsFile(), ini.format(), 0600);
}

std::optional<std::string> Credentials::password(const std::string& entry) const
{
    auto it = m_sealed.find(Lower(entry));
    if (it == m_sealed.end())
        return std::nullopt;
    auto key = MachineKey();
    if (!key)
        return std::nullopt;
    return Open(*key, it->first, it->second);
}

void Credentials::setPassword(const std::string& entry, const std::string& password)
{
    auto key = MachineKey();
    if (!key)
        return;
    if (auto sealed = Seal(*key, Lower(entry), password))
        m_sealed[Lower(entry)] = *sealed;
}

void Credentials::remove(const std::string& entry) { m_sealed.erase(Lower(entry)); }

void Credentials::rename(const std::string& from, const std::string& to)
{
    auto pw = password(from);
    remove(from);
    if (pw)
        setPassword(to, *pw);
}

}  // namespace rasapi
