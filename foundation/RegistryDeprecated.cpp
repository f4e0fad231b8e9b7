#include "foundation/RegistryDeprecated.h"

#include "foundation/Md5.h"
#include "foundation/Rc4.h"
#include "platform/Text.h"

namespace {

constexpr size_t kMaxPassPhraseLength = 19;
// The most a stored secret can be: what EncryptSecret writes is at most 50.
constexpr size_t kMaxSecretBytes = 100;

}  // namespace

CRegistryDeprecated::CRegistryDeprecated()
{
    m_passPhrase = m_config.GetSecret("Cipher", "PassPhrase").substr(0, kMaxPassPhraseLength);
}

bool CRegistryDeprecated::ReadStringValue(platform::HKEY root, const std::string& keyPath, std::string_view name)
{
    m_registry.SetRootKey(root);
    bool ok = m_registry.ReadString(keyPath, name, m_lastValue);
    if (m_lastValue == " ")
        m_lastValue.clear();
    return ok;
}

bool CRegistryDeprecated::ReadUserString(std::string_view name)
{
    return ReadStringValue(platform::HKEY_CURRENT_USER, UserKey(), name);
}

bool CRegistryDeprecated::ReadMachineString(std::string_view name)
{
    return ReadStringValue(platform::HKEY_LOCAL_MACHINE, MachineKey(), name);
}

// The registry of the original platform could not hold an empty string value
// apart from a missing one, hence the blank.
bool CRegistryDeprecated::WriteUserString(std::string_view name, std::string_view text)
{
    m_registry.SetRootKey(platform::HKEY_CURRENT_USER);
    return m_registry.WriteString(UserKey(), name, text.empty() ? std::string_view(" ") : text);
}

bool CRegistryDeprecated::ReadBinaryValue(const std::string& keyPath, std::string& data, std::string_view name)
{
    m_registry.SetRootKey(platform::HKEY_CURRENT_USER);
    if (m_registry.ReadBinary(keyPath, name, data))
        return true;
    data.clear();
    return false;
}

bool CRegistryDeprecated::WriteBinaryValue(const std::string& keyPath, std::string_view data, std::string_view name)
{
    m_registry.SetRootKey(platform::HKEY_CURRENT_USER);
    return m_registry.WriteBinary(keyPath, name, data);
}

bool CRegistryDeprecated::ReadUserBinary(std::string& data, std::string_view name)
{
    return ReadBinaryValue(UserKey(), data, name);
}

bool CRegistryDeprecated::WriteUserBinary(std::string_view data, std::string_view name)
{
    return WriteBinaryValue(UserKey(), data, name);
}

bool CRegistryDeprecated::ReadProtectedBinary(std::string& data, std::string_view name)
{
    return ReadBinaryValue(ProtectedKey(), data, name);
}

bool CRegistryDeprecated::WriteProtectedBinary(std::string_view data, std::string_view name)
{
    return WriteBinaryValue(ProtectedKey(), data, name);
}

bool CRegistryDeprecated::DeleteUserValue(std::string_view name)
{
    m_registry.SetRootKey(platform::HKEY_CURRENT_USER);
    return m_registry.DeleteValue(UserKey(), name);
}

// The key pairs of the original key container were never used; only the
// once-per-object order is kept.
void CRegistryDeprecated::InitKeyContainer() { m_cryptoReady = true; }

// RC4 keyed with the full 16-byte MD5 of the pass phrase (without its
// terminator), one call both ways.
bool CRegistryDeprecated::SecretCipher(std::string& bytes) const
{
    if (m_passPhrase.empty())
        return false;
    Md5Context context;
    Md5Update(context, m_passPhrase.data(), m_passPhrase.size());
    unsigned char key[kMd5Size];
    Md5Final(context, key);
    Rc4 cipher(key, sizeof key);
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    cipher.Process(data, data, bytes.size());
    return true;
}

bool CRegistryDeprecated::EncryptSecret(const std::string& text, std::string& out)
{
    if (!m_cryptoReady)
        InitKeyContainer();
    std::string bytes = platform::Utf8ToCp1252(text);
    if (platform::Cp1252ToUtf8(bytes) != text || bytes.size() > kMaxSecretLength ||
        bytes.find('\0') != std::string::npos)
        return false;
    if (!SecretCipher(bytes))
        return false;
    out = std::move(bytes);
    return true;
}

bool CRegistryDeprecated::DecryptSecret(std::string_view bytes, std::string& text)
{
    if (!m_cryptoReady)
        InitKeyContainer();
    if (bytes.size() > kMaxSecretBytes)
        return false;
    std::string plain(bytes);
    if (!SecretCipher(plain))
        return false;
    plain.resize(plain.find('\0') == std::string::npos ? plain.size() : plain.find('\0'));
    text = platform::Cp1252ToUtf8(plain);
    return true;
}

bool CRegistryDeprecated::EncryptWithKeyText(const std::string& keyText, std::string_view text, std::string& out)
{
    return EncryptText(keyText.c_str(), text, &out) >= 0;
}

bool CRegistryDeprecated::DecryptWithKeyText(const std::string& keyText, std::string& buffer)
{
    std::string plain;
    if (DecryptBuffer(keyText.c_str(), reinterpret_cast<const unsigned char*>(buffer.data()), &plain,
                      buffer.size()) < 0) {
        buffer.clear();
        return false;
    }
    buffer = std::move(plain);
    return true;
}

bool DeleteRegistryValue(platform::HKEY root, const std::string& keyPath, const std::string& name)
{
    platform::HKEY key = nullptr;
    if (platform::RegOpenKey(root, keyPath, &key) != platform::ERROR_SUCCESS)
        return false;
    bool ok = platform::RegDeleteValue(key, name) == platform::ERROR_SUCCESS;
    platform::RegCloseKey(key);
    return ok;
}
