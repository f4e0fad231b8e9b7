#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Ini.h"
#include "platform/Registry.h"

// The distribution's configuration: "config.dat" beside the program, an INI
// text enciphered whole with RC4 under the key text. It names the registry
// keys of the settings, the title, the per-user folder and the server URLs.
//
// The file is deciphered in memory and read from there; no plain copy of it
// ever reaches the disk.
//
// Every object loads the file again when it is made (settings objects are
// short-lived and common). The registry key paths and the trace switches
// are program-wide: each successful load overwrites them, and any thread
// may read them at any time.
class KelpoConfig {
public:
    // The dialer program passes "Vorlando.exe".
    explicit KelpoConfig(std::string moduleName = "Vorlando.exe");
    virtual ~KelpoConfig() = default;

    // Loads a file of the module folder; false when it cannot be deciphered
    // or holds no [RAS] EntryName (then the other keys are not read).
    bool LoadConfig(const std::string& fileName);
    // The deciphered bytes of the file, or none when it cannot be read or
    // there is no key text. An empty file deciphers to the empty text.
    std::optional<std::string> DecryptFile(const std::filesystem::path& source) const;
    void ReadConfigFile(const platform::IniFile& config);
    // Whether config.dat or kelpo.dll was read when the object was made;
    // false: every value is the built-in default.
    bool IsLoaded() const { return m_loaded; }

    // Program-wide values of the last successful load.
    static std::string GetRegHKLM();
    static std::string GetRegHKCU();
    static bool GetTrace();
    static bool GetOnlineDebug();
    static std::string GetTraceFile();

    const std::string& GetKeyText() const { return m_keyText; }
    std::string GetEntryName() const { return m_entryName; }
    std::string GetPartnerId() const { return m_partnerId; }
    std::string GetPartnerIdEncoded() const;
    std::string GetCompany() const { return m_company; }
    std::string GetAppTitle() const { return m_appTitle; }
    std::string GetAppDataPath() const { return m_appDataPath; }
    std::string GetMsgUrl() const { return m_msgUrl; }
    std::string GetOnlineHelpUrl() const { return m_onlineHelpUrl; }
    // The maker's host that shows the line reaches the internet, and the
    // start page some providers want fetched after the login; empty: none.
    std::string GetConnectCheckUrl() const { return m_connectCheckUrl; }
    std::string GetFirstPageUrl() const { return m_firstPageUrl; }
    int GetPopEnabled() const { return m_popEnabled; }
    int GetPopSslEnabled() const { return m_popSslEnabled; }
    int GetMailRequestEnabled() const { return m_mailRequestEnabled; }
    std::string GetPopServer() const { return m_popServer; }
    int GetPopPort() const { return m_popPort; }
    int GetPopSslPort() const { return m_popSslPort; }
    std::string GetMailRequestUrl() const { return m_mailRequestUrl; }

    // The installer's values under the HKLM settings key, else the built-in ones.
    std::string GetDistribution() const;
    std::string GetAffiliate() const;
    std::string GetAffiliateUserInput() const;
    std::string GetDistributionEncoded() const;
    std::string GetAffiliateEncoded() const;
    std::string GetAffiliateUserInputEncoded() const;
    std::string GetFileName() const;
    uint32_t GetAdminLoginUsed() const;

    // The folder of the module, without a trailing separator.
    std::string GetModuleFolder() const;
    // The icon for shortcuts: "<first word of the title>.ico" of the module
    // folder, copied from "icon.ico" when missing.
    std::string GetIconPath() const;

    // A value of "secrets.ini" in the module folder: the keys and access data
    // the deliverables share (section Cipher: KeyText, PassPhrase; section
    // FallbackTarif: Name, Login). Empty when missing.
    std::string GetSecret(std::string_view section, std::string_view key) const;

private:
    std::string InstallerValue(const char* name, size_t maxLength, const std::string& fallback) const;

    std::string m_keyText;
    std::string m_entryName;
    std::string m_distribution = "099999999997";
    std::string m_affiliate;
    std::string m_affiliateUserInput;
    std::string m_partnerId = "0";
    std::string m_company = "Xaldo GmbH";
    std::string m_appTitle = "Xaldo Vorlando";
    std::string m_appDataPath = "Xaldo Vorlando";
    std::string m_msgUrl;
    std::string m_onlineHelpUrl;
    std::string m_connectCheckUrl;
    std::string m_firstPageUrl;
    int m_popEnabled = 0;
    int m_popSslEnabled = 0;
    int m_mailRequestEnabled = 0;
    std::string m_popServer;
    int m_popPort = 110;
    int m_popSslPort = 995;
    std::string m_mailRequestUrl;
    std::string m_moduleName;
    std::string m_fileName;
    uint32_t m_adminLoginUsed = 0;
    bool m_loaded = false;
};

// The file "secrets.ini" of the folder, and a value of such a file (empty when missing).
std::filesystem::path SecretsFile(const std::filesystem::path& folder);
std::string ReadSecret(const std::filesystem::path& secretsFile, std::string_view section, std::string_view key);

// The configuration cipher, for every reader of config.dat and for the tool
// that makes it: RC4 keyed with the MD5 of the key text and its terminator,
// the same call both ways. None when the file cannot be read or the key
// text is empty.
std::optional<std::string> DecipherConfigFile(const std::filesystem::path& file, std::string_view keyText);

// The configuration's data folder name (AppDataPath) as the readers of the
// file take it: the default "Xaldo Vorlando" in place of a name that could
// lead out of the user's application data (absolute, or with a "..").
std::string DataFolderName(const std::string& configured);
std::string CipherConfigText(std::string_view bytes, std::string_view keyText);

// The value when the key and a DWORD value exist, else the default.
uint32_t ReadRegistryDword(platform::HKEY root, const std::string& keyPath, const std::string& name,
                           uint32_t defaultValue);
// A string value (single, expandable or the first of a multi-string) of at
// most maxLength characters, else the default.
std::string ReadRegistryString(platform::HKEY root, const std::string& keyPath, const std::string& name,
                               size_t maxLength, const std::string& defaultValue);
