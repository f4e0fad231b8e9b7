/*
 * Fills the updater's settings from an enciphered INI file beside the program and hands them out
 * as copies. Construction sets built-in defaults, reads the key text, then tries "config.dat" and,
 * if that fails, "kelpo.dll"; LoadConfig deciphers and parses, ReadValues stores. One mutex guards
 * the values and is not recursive, so code that holds it must not call a getter that locks.
 */
#include "updater/UpdaterConfig.h"

#include <optional>

#include "foundation/KelpoConfig.h"
#include "platform/Env.h"
#include "platform/Ini.h"

namespace updater {
namespace {

constexpr size_t kConfigStringBuffer = 2048;
// Used both by the constructor and by ReadValues, so a setting has the same default whether no
// file loads or the file merely lacks the key.
constexpr const char* kDefaultMsgUrl = "https://vorlando.xaldo.de/msg/";
constexpr const char* kDefaultOnlineHelpUrl = "http://vorlando.xaldo.de/Hilfe";
constexpr const char* kDefaultPopServer = "pop.xaldo.de";
constexpr const char* kDefaultMailRequestUrl = "https://webmail.xaldo.de/online";
constexpr const char* kDefaultAutoUpdateUrl = "https://update.xaldo.de/update";

}  // namespace

KelpoConfig::KelpoConfig(std::string moduleName)
    : m_msgUrl(kDefaultMsgUrl),
      m_onlineHelpUrl(kDefaultOnlineHelpUrl),
      m_popServer(kDefaultPopServer),
      m_mailRequestUrl(kDefaultMailRequestUrl),
      m_autoUpdateUrl(kDefaultAutoUpdateUrl),
      m_moduleName(std::move(moduleName))
{
    // The key text must be in place before the first LoadConfig, which deciphers with it. A
    // failure of both files is not reported to the caller; the built-in values then stay in force.
    m_keyText = ReadSecret(SecretsFile(GetModuleFolder()), "Cipher", "KeyText");
    if (!LoadConfig("config.dat"))
        LoadConfig("kelpo.dll");
}

// Deciphered in memory, as the dialer does: no plain copy of the file is
// ever written to the disk.
bool KelpoConfig::LoadConfig(const std::string& fileName)
{
    std::optional<std::string> plain;
    {
        // GetModuleFolder takes no lock, so it may be called while m_lock is held. The lock is
        // given up again for the parsing, which touches local data only.
        std::lock_guard lock(m_lock);
        plain = DecipherConfigFile(std::string(GetModuleFolder()) + "/" + fileName, m_keyText);
    }
    if (!plain)
        return false;
    const platform::IniFile config = platform::IniFile::FromBuffer(*plain);
    std::lock_guard lock(m_lock);
    m_entryName = config.getString("RAS", "EntryName", "-1", kConfigStringBuffer);
    // "-1" is the default passed for a missing key, so a file that really says -1 is treated the
    // same. Only the entry name changes here, and false lets the constructor go on to the next
    // file.
    if (m_entryName == "-1") {
        m_entryName = "Vorlando2000";
        return false;
    }
    ReadValues(config);
    return true;
}

// The caller must hold m_lock. Each load overwrites all these values: a missing key brings back
// its default, not what an earlier file said.
void KelpoConfig::ReadValues(const platform::IniFile& config)
{
    m_distribution = config.getString("Version", "distribution", "000000000000", kConfigStringBuffer);
    m_partnerId = config.getString("Version", "partnerID", "0", kConfigStringBuffer);
    m_company = config.getString("Version", "company", "Xaldo GmbH", kConfigStringBuffer);
    m_appTitle = config.getString("Application", "AppTitle", "Xaldo Vorlando", kConfigStringBuffer);
    m_appDataPath =
        DataFolderName(config.getString("Application", "AppDataPath", "Xaldo Vorlando", kConfigStringBuffer));
    m_regHklm = config.getString("Registry", "RegHKLM", "SOFTWARE\\Xaldo\\Vorlando", kConfigStringBuffer);
    m_regHkcu = config.getString("Registry", "RegHKCU", "SOFTWARE\\Xaldo\\Vorlando", kConfigStringBuffer);
    m_msgUrl = config.getString("URLS", "msgURL", kDefaultMsgUrl, kConfigStringBuffer);
    m_autoUpdateUrl = config.getString("URLS", "autoUpdateURL", kDefaultAutoUpdateUrl, kConfigStringBuffer);
    m_onlineHelpUrl = config.getString("URLS", "onlineHelp", kDefaultOnlineHelpUrl, kConfigStringBuffer);
    m_popEnabled = config.getInt("POP", "popEnabled", 0);
    m_popSslEnabled = config.getInt("POP", "popSSLEnabled", 0);
    m_mailRequestEnabled = config.getInt("POP", "mailRequestEnabled", 0);
    m_popServer = config.getString("POP", "popServer", kDefaultPopServer, kConfigStringBuffer);
    m_popPort = config.getInt("POP", "popPort", 110);
    m_popSslPort = config.getInt("POP", "popSSLPort", 995);
    m_mailRequestUrl = config.getString("POP", "mailRequestURL", kDefaultMailRequestUrl, kConfigStringBuffer);
}

// The parameter has to stay a reference: the copy is then made under the lock, before the guard is
// released. A by-value parameter would copy the member before the lock is taken.
std::string KelpoConfig::Locked(const std::string& member) const
{
    std::lock_guard lock(m_lock);
    return member;
}

std::string KelpoConfig::GetAppTitle() const { return Locked(m_appTitle); }
std::string KelpoConfig::GetAppDataPath() const { return Locked(m_appDataPath); }
std::string KelpoConfig::GetRegHKLM() const { return Locked(m_regHklm); }
std::string KelpoConfig::GetRegHKCU() const { return Locked(m_regHkcu); }
std::string KelpoConfig::GetAutoUpdateUrl() const { return Locked(m_autoUpdateUrl); }
std::string KelpoConfig::GetEntryName() const { return Locked(m_entryName); }
std::string KelpoConfig::GetDistribution() const { return Locked(m_distribution); }
std::string KelpoConfig::GetPartnerId() const { return Locked(m_partnerId); }
std::string KelpoConfig::GetCompany() const { return Locked(m_company); }
std::string KelpoConfig::GetMsgUrl() const { return Locked(m_msgUrl); }
std::string KelpoConfig::GetOnlineHelpUrl() const { return Locked(m_onlineHelpUrl); }
std::string KelpoConfig::GetMailRequestUrl() const { return Locked(m_mailRequestUrl); }

// All deliverables sit in one program folder, so the module's folder is the
// folder of the running program whatever the module name says.
std::string KelpoConfig::GetModuleFolder() const
{
    std::string folder = platform::ProgramFolder().string();
    // "/opt/x//" becomes "/opt/x", so a caller can append "/" and a name; the size test keeps a
    // bare "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace updater
