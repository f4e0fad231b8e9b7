#include "rasapi/Credentials.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/modes.h>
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

// AES-256-GCM through the library's plain block cipher and its GCM mode,
// not its EVP interface: the first EVP cipher of a process reads the
// library's configuration and sets up its providers, some milliseconds and
// two megabytes at every start of a program that reads a stored password.
class Gcm {
public:
    Gcm(const std::string& key, const std::string& nonce, const std::string& name)
    {
        AES_set_encrypt_key(reinterpret_cast<const unsigned char*>(key.data()), kKeySize * 8, &m_key);
        m_gcm = CRYPTO_gcm128_new(&m_key, reinterpret_cast<block128_f>(AES_encrypt));
        m_ok = m_gcm != nullptr;
        if (m_ok)
            CRYPTO_gcm128_setiv(m_gcm, reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size());
        // The entry name is bound in, so a password cannot be moved to another entry in the file.
        m_ok = m_ok && CRYPTO_gcm128_aad(m_gcm, reinterpret_cast<const unsigned char*>(name.data()), name.size()) == 0;
    }
    ~Gcm()
    {
        if (m_gcm)
            CRYPTO_gcm128_release(m_gcm);
        OPENSSL_cleanse(&m_key, sizeof(m_key));
    }
    Gcm(const Gcm&) = delete;
    Gcm& operator=(const Gcm&) = delete;

    std::optional<std::string> Encrypt(const std::string& plain, std::string& tag)
    {
        std::string out(plain.size(), '\0');
        m_ok = m_ok && CRYPTO_gcm128_encrypt(m_gcm, reinterpret_cast<const unsigned char*>(plain.data()),
                                             reinterpret_cast<unsigned char*>(out.data()), plain.size()) == 0;
        tag.assign(kTagSize, '\0');
        if (m_ok)
            CRYPTO_gcm128_tag(m_gcm, reinterpret_cast<unsigned char*>(tag.data()), kTagSize);
        return m_ok ? std::optional(out) : std::nullopt;
    }

    std::optional<std::string> Decrypt(const std::string& text, const std::string& tag)
    {
        std::string out(text.size(), '\0');
        m_ok = m_ok && CRYPTO_gcm128_decrypt(m_gcm, reinterpret_cast<const unsigned char*>(text.data()),
                                             reinterpret_cast<unsigned char*>(out.data()), text.size()) == 0;
        m_ok = m_ok && CRYPTO_gcm128_finish(m_gcm, reinterpret_cast<const unsigned char*>(tag.data()), tag.size()) == 0;
        if (!m_ok) {
            OPENSSL_cleanse(out.data(), out.size());
            return std::nullopt;
        }
        return out;
    }

private:
    AES_KEY m_key{};
    GCM128_CONTEXT* m_gcm = nullptr;
    bool m_ok = false;
};

std::optional<std::string> Seal(const std::string& key, const std::string& name, const std::string& plain)
{
    std::string nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceSize) != 1)
        return std::nullopt;
    std::string tag;
    std::optional<std::string> out = Gcm(key, nonce, name).Encrypt(plain, tag);
    if (!out)
        return std::nullopt;
    return ToHex(nonce + *out + tag);
}

std::optional<std::string> Open(const std::string& key, const std::string& name, const std::string& sealedHex)
{
    auto sealed = FromHex(sealedHex);
    if (!sealed || sealed->size() < kNonceSize + kTagSize)
        return std::nullopt;
    std::string nonce = sealed->substr(0, kNonceSize);
    std::string text = sealed->substr(kNonceSize, sealed->size() - kNonceSize - kTagSize);
    std::string tag = sealed->substr(sealed->size() - kTagSize);
    return Gcm(key, nonce, name).Decrypt(text, tag);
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
