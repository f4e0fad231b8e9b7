#pragma once

#include <mutex>
#include <string>

namespace platform {
class IniFile;
}

// The updater's variant of the distribution's configuration: the same
// enciphered "config.dat" beside the programs, read with the dialer's
// reader and key text (from "secrets.ini"), for the registry keys of the
// product, the title, the per-user folder name and the update server's URL.
// The key paths are members here, no registry value is read and nothing is
// traced. Both the user-interface thread and the install worker read it, so
// every accessor takes the lock.
namespace updater {

class KelpoConfig {
public:
    explicit KelpoConfig(std::string moduleName = "QorUpd.exe");
    virtual ~KelpoConfig() = default;

    // Loads a file of the module folder; false when it cannot be deciphered
    // or holds no [RAS] EntryName.
    bool LoadConfig(const std::string& fileName);

    std::string GetAppTitle() const;
    std::string GetAppDataPath() const;
    std::string GetRegHKLM() const;
    std::string GetRegHKCU() const;
    std::string GetAutoUpdateUrl() const;
    std::string GetEntryName() const;
    std::string GetDistribution() const;
    std::string GetPartnerId() const;
    std::string GetCompany() const;
    std::string GetMsgUrl() const;
    std::string GetOnlineHelpUrl() const;
    std::string GetMailRequestUrl() const;
    // The folder of the module, without a trailing separator.
    std::string GetModuleFolder() const;

private:
    void ReadValues(const platform::IniFile& config);
    std::string Locked(const std::string& member) const;

    mutable std::mutex m_lock;
    std::string m_keyText;
    std::string m_entryName;
    std::string m_distribution = "000000000000";
    std::string m_partnerId = "0";
    std::string m_company = "Xaldo GmbH";
    std::string m_appTitle = "Xaldo Vorlando";
    std::string m_appDataPath = "Xaldo Vorlando";
    std::string m_regHklm = "SOFTWARE\\Xaldo\\Vorlando";
    std::string m_regHkcu = "SOFTWARE\\Xaldo\\Vorlando";
    std::string m_msgUrl;
    std::string m_onlineHelpUrl;
    int m_popEnabled = 0;
    int m_popSslEnabled = 0;
    int m_mailRequestEnabled = 0;
    std::string m_popServer;
    int m_popPort = 110;
    int m_popSslPort = 995;
    std::string m_mailRequestUrl;
    std::string m_autoUpdateUrl;
    std::string m_moduleName;
};

}  // namespace updater
