#pragma once

#include <string>
#include <string_view>

#include "foundation/KelpoConfig.h"
#include "foundation/Registry.h"

// The program's settings keys: string values under HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE\<settings key> with the rule that the empty text is
// stored as one blank, binary values, the dialer protection's sub-key, and
// short secrets enciphered under the pass phrase. Owns the configuration,
// which supplies the key paths and the key text.
class CRegistryDeprecated {
public:
    // The longest secret EncryptSecret takes, in characters.
    static constexpr size_t kMaxSecretLength = 50;

    CRegistryDeprecated();
    virtual ~CRegistryDeprecated() = default;

    // Read into GetLastValue(); a stored single blank reads as "".
    bool ReadUserString(std::string_view name);
    bool ReadMachineString(std::string_view name);
    const std::string& GetLastValue() const { return m_lastValue; }
    bool WriteUserString(std::string_view name, std::string_view text);

    // data is emptied when the value cannot be read.
    bool ReadUserBinary(std::string& data, std::string_view name);
    bool WriteUserBinary(std::string_view data, std::string_view name);
    bool ReadProtectedBinary(std::string& data, std::string_view name);
    bool WriteProtectedBinary(std::string_view data, std::string_view name);
    bool DeleteUserValue(std::string_view name);

    // RC4 under the MD5 of the pass phrase. A text longer than
    // kMaxSecretLength characters, or one that Windows-1252 cannot hold, is
    // refused (false, out unchanged) rather than stored cut.
    bool EncryptSecret(const std::string& text, std::string& out);
    // false, text unchanged, when the bytes cannot be deciphered.
    bool DecryptSecret(std::string_view bytes, std::string& text);

    // RC4 under the MD5 of the key text with its terminator.
    static bool EncryptWithKeyText(const std::string& keyText, std::string_view text, std::string& out);
    // In place; on failure the buffer is emptied.
    static bool DecryptWithKeyText(const std::string& keyText, std::string& buffer);

    KelpoConfig& GetConfig() { return m_config; }
    const KelpoConfig& GetConfig() const { return m_config; }

    static std::string UserKey() { return KelpoConfig::GetRegHKCU(); }
    static std::string MachineKey() { return KelpoConfig::GetRegHKLM(); }
    static std::string ProtectedKey() { return UserKey() + "\\SecurityDialerprotectionSettings"; }

protected:
    CRegistry m_registry;

private:
    bool ReadStringValue(platform::HKEY root, const std::string& keyPath, std::string_view name);
    bool ReadBinaryValue(const std::string& keyPath, std::string& data, std::string_view name);
    bool WriteBinaryValue(const std::string& keyPath, std::string_view data, std::string_view name);
    void InitKeyContainer();
    bool SecretCipher(std::string& bytes) const;

    bool m_cryptoReady = false;
    std::string m_lastValue;
    std::string m_passPhrase;
    KelpoConfig m_config;
};

// Opens the key with the plain open call and deletes the value (the
// autostart warnings remove foreign entries with it).
bool DeleteRegistryValue(platform::HKEY root, const std::string& keyPath, const std::string& name);
