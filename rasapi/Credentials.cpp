/*
 * Keeps passwords as sealed hex text in memory and turns them into plain text only on request.
 * Loading fills the map from the credentials file and deciphers nothing; changes stay in memory
 * until save writes the map back. Sealing and opening both fetch the machine key, then run one
 * message through a GCM object, which calls OpenSSL through a table of function pointers. Entry
 * names are lowered before they serve as map key or are bound into the cipher, so both uses must
 * keep the same form.
 */
#include "rasapi/Credentials.h"

#include <dlfcn.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>
#include <openssl/modes.h>
#include <openssl/rand.h>

#include "platform/Library.h"
#include "rasapi/Machine.h"
#include "rasapi/TextFile.h"

namespace rasapi {
namespace {

// These sizes fix the stored layout of nonce, text and tag; changing one makes passwords already
// in the file unreadable.
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

std::filesystem::path KeyFile() { return RasFolder() / "credentials.key"; }

// The crypto library is loaded at the first password sealed or opened, not
// with this library: most starts of a program touch no saved password, and
// the crypto library loaded costs them some 1.5 MB of resident memory.
struct CryptoLibrary {
    // Taking the types from the OpenSSL headers keeps each pointer in step with its function, and
    // decltype does not evaluate its operand, so no link-time reference arises.
    decltype(&::AES_set_encrypt_key) setEncryptKey = nullptr;
    decltype(&::AES_encrypt) encryptBlock = nullptr;
    decltype(&::CRYPTO_gcm128_new) gcmNew = nullptr;
    decltype(&::CRYPTO_gcm128_setiv) gcmSetIv = nullptr;
    decltype(&::CRYPTO_gcm128_aad) gcmAad = nullptr;
    decltype(&::CRYPTO_gcm128_encrypt) gcmEncrypt = nullptr;
    decltype(&::CRYPTO_gcm128_decrypt) gcmDecrypt = nullptr;
    decltype(&::CRYPTO_gcm128_tag) gcmTag = nullptr;
    decltype(&::CRYPTO_gcm128_finish) gcmFinish = nullptr;
    decltype(&::CRYPTO_gcm128_release) gcmRelease = nullptr;
    decltype(&::OPENSSL_cleanse) cleanse = nullptr;
    decltype(&::RAND_bytes) randomBytes = nullptr;
};

// Null when the library or one of its functions is missing; loaded once and
// kept (it keeps global state of its own).
const CryptoLibrary* Crypto()
{
    // A failed load is remembered as well: the initializer runs once per process, even with
    // several threads calling, and later calls get null without another try.
    static const std::optional<CryptoLibrary> loaded = []() -> std::optional<CryptoLibrary> {
        void* library = ::dlopen(CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        CryptoLibrary c;
        const bool complete = platform::BindProc(library, "AES_set_encrypt_key", c.setEncryptKey) &&
                              platform::BindProc(library, "AES_encrypt", c.encryptBlock) &&
                              platform::BindProc(library, "CRYPTO_gcm128_new", c.gcmNew) &&
                              platform::BindProc(library, "CRYPTO_gcm128_setiv", c.gcmSetIv) &&
                              platform::BindProc(library, "CRYPTO_gcm128_aad", c.gcmAad) &&
                              platform::BindProc(library, "CRYPTO_gcm128_encrypt", c.gcmEncrypt) &&
                              platform::BindProc(library, "CRYPTO_gcm128_decrypt", c.gcmDecrypt) &&
                              platform::BindProc(library, "CRYPTO_gcm128_tag", c.gcmTag) &&
                              platform::BindProc(library, "CRYPTO_gcm128_finish", c.gcmFinish) &&
                              platform::BindProc(library, "CRYPTO_gcm128_release", c.gcmRelease) &&
                              platform::BindProc(library, "OPENSSL_cleanse", c.cleanse) &&
                              platform::BindProc(library, "RAND_bytes", c.randomBytes);
        return complete ? std::optional(c) : std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

// Fills the string to the size it already has, so callers size it first. RAND_bytes reports
// success with 1.
bool RandomBytes(std::string& out)
{
    const CryptoLibrary* crypto = Crypto();
    return crypto &&
           crypto->randomBytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size())) == 1;
}

// The machine's key, made on first use.
std::optional<std::string> MachineKey()
{
    // A key file that is not exactly 32 bytes long counts as absent and is replaced; texts sealed
    // under an earlier key then no longer open.
    if (auto key = ReadWholeFile(KeyFile()); key && key->size() == kKeySize)
        return key;
    std::string key(kKeySize, '\0');
    if (!RandomBytes(key))
        return std::nullopt;
    // A key that could not be stored is not handed out, since anything sealed with it could not be
    // opened by a later run.
    if (!WriteWholeFile(KeyFile(), key, 0600))
        return std::nullopt;
    return key;
}

std::string ToHex(const std::string& bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Reading the bytes as unsigned keeps the shift from giving a negative index for values above
    // 127. The byte 0xAF becomes "af".
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Accepts just what ToHex writes: an odd length, an upper-case digit or any other character fails
// the whole text. "4f" gives 4 * 16 + 15 = 79, and empty text gives an empty string.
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
    // The order of the calls matters: key schedule, context, nonce, then the name as additional
    // data, which GCM takes before any of the message. A failure leaves m_ok false, and Encrypt
    // and Decrypt then return nullopt.
    Gcm(const std::string& key, const std::string& nonce, const std::string& name) : m_crypto(Crypto())
    {
        if (!m_crypto)
            return;
        m_crypto->setEncryptKey(reinterpret_cast<const unsigned char*>(key.data()), kKeySize * 8, &m_key);
        // The context keeps a pointer to m_key rather than a copy, so the key schedule must stay
        // in place for as long as the context lives.
        m_gcm = m_crypto->gcmNew(&m_key, reinterpret_cast<block128_f>(m_crypto->encryptBlock));
        m_ok = m_gcm != nullptr;
        if (m_ok)
            m_crypto->gcmSetIv(m_gcm, reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size());
        // The entry name is bound in, so a password cannot be moved to another entry in the file.
        m_ok = m_ok &&
               m_crypto->gcmAad(m_gcm, reinterpret_cast<const unsigned char*>(name.data()), name.size()) == 0;
    }
    ~Gcm()
    {
        // Without the library there is nothing to call, and m_key was never filled.
        if (!m_crypto)
            return;
        if (m_gcm)
            m_crypto->gcmRelease(m_gcm);
        // The expanded key is as secret as the key itself, so it is wiped before its memory is
        // reused.
        m_crypto->cleanse(&m_key, sizeof(m_key));
    }
    // A copy would share the context, release it twice and point into the other object's key
    // schedule.
    Gcm(const Gcm&) = delete;
    Gcm& operator=(const Gcm&) = delete;

    // One object serves one message, because the nonce is set only in the constructor. The tag is
    // taken after the text, as it covers both the text and the name.
    std::optional<std::string> Encrypt(const std::string& plain, std::string& tag)
    {
        std::string out(plain.size(), '\0');
        m_ok = m_ok && m_crypto->gcmEncrypt(m_gcm, reinterpret_cast<const unsigned char*>(plain.data()),
                                            reinterpret_cast<unsigned char*>(out.data()), plain.size()) == 0;
        tag.assign(kTagSize, '\0');
        if (m_ok)
            m_crypto->gcmTag(m_gcm, reinterpret_cast<unsigned char*>(tag.data()), kTagSize);
        return m_ok ? std::optional(out) : std::nullopt;
    }

    // The deciphered text counts for nothing until gcmFinish has matched the tag; another key,
    // name or nonce, or a changed text, fails there.
    std::optional<std::string> Decrypt(const std::string& text, const std::string& tag)
    {
        std::string out(text.size(), '\0');
        m_ok = m_ok && m_crypto->gcmDecrypt(m_gcm, reinterpret_cast<const unsigned char*>(text.data()),
                                            reinterpret_cast<unsigned char*>(out.data()), text.size()) == 0;
        m_ok = m_ok &&
               m_crypto->gcmFinish(m_gcm, reinterpret_cast<const unsigned char*>(tag.data()), tag.size()) == 0;
        if (!m_ok) {
            // The buffer may already hold deciphered text that failed the tag check, so it is
            // wiped before it is freed.
            if (m_crypto)
                m_crypto->cleanse(out.data(), out.size());
            return std::nullopt;
        }
        return out;
    }

private:
    const CryptoLibrary* m_crypto;
    AES_KEY m_key{};
    GCM128_CONTEXT* m_gcm = nullptr;
    // Once false it stays false: each step runs only if the ones before it succeeded.
    bool m_ok = false;
};

std::optional<std::string> Seal(const std::string& key, const std::string& name, const std::string& plain)
{
    // Each sealing draws a fresh nonce, since GCM loses its protection when a nonce repeats under
    // the same key. The nonce is no secret and travels with the text.
    std::string nonce(kNonceSize, '\0');
    if (!RandomBytes(nonce))
        return std::nullopt;
    std::string tag;
    std::optional<std::string> out = Gcm(key, nonce, name).Encrypt(plain, tag);
    if (!out)
        return std::nullopt;
    // An 8-byte password gives 12 + 8 + 16 = 36 bytes, stored as 72 hex digits.
    return ToHex(nonce + *out + tag);
}

std::optional<std::string> Open(const std::string& key, const std::string& name, const std::string& sealedHex)
{
    auto sealed = FromHex(sealedHex);
    // Exactly 28 bytes is valid and means an empty password; anything shorter would make the
    // length below wrap around.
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
        // Sections without a password are skipped, and of names that differ only in case the last
        // one read wins.
        if (const std::string* v = s.find("password"))
            c.m_sealed[Lower(s.name)] = *v;
    }
    return c;
}

// Rebuilds the file from the map alone, so anything else that stood in it is not carried over.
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
    // The name passed is the lowered map key, the same form setPassword binds in; another spelling
    // would fail the tag check.
    return Open(*key, it->first, it->second);
}

void Credentials::setPassword(const std::string& entry, const std::string& password)
{
    auto key = MachineKey();
    if (!key)
        return;
    // When sealing fails, a password saved earlier for the entry stays as it was.
    if (auto sealed = Seal(*key, Lower(entry), password))
        m_sealed[Lower(entry)] = *sealed;
}

void Credentials::remove(const std::string& entry) { m_sealed.erase(Lower(entry)); }

void Credentials::rename(const std::string& from, const std::string& to)
{
    // The sealed text cannot just move to the new key, because the old name is bound into it; it
    // is opened and sealed again. Removing first lets a change of case alone work: "Work" and
    // "WORK" share one map key, and a later removal would erase the new value.
    auto pw = password(from);
    remove(from);
    if (pw)
        setPassword(to, *pw);
}

}  // namespace rasapi
