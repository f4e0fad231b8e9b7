#include "foundation/KelpoConfig.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "foundation/Rc4.h"
#include "foundation/Trace.h"
#include "foundation/UrlEncode.h"
#include "platform/Env.h"
#include "platform/Folders.h"

namespace {

constexpr size_t kConfigStringBuffer = 2048;
constexpr const char* kDefaultKeyPath = "SOFTWARE\\Xaldo\\Vorlando";
constexpr const char* kDefaultMsgUrl = "https://vorlando.xaldo.de/msg/";
constexpr const char* kDefaultOnlineHelpUrl = "http://vorlando.xaldo.de/Hilfe";
constexpr const char* kDefaultPopServer = "pop.xaldo.de";
constexpr const char* kDefaultMailRequestUrl =
    "https://webmail.xaldo.de/login?rv_uname=%s&c_crypt=%s&acc_id=124&acc_url=http://www.xaldo.de";

// One set per process. Settings objects on worker threads load the file while
// others read the key paths, so every access takes the lock.
struct ProgramWideConfig {
    std::mutex lock;
    std::string regHklm = kDefaultKeyPath;
    std::string regHkcu = kDefaultKeyPath;
    bool onlineDebug = false;
    bool trace = false;
    std::string traceFile;
};

ProgramWideConfig& ProgramWide()
{
    static ProgramWideConfig* values = new ProgramWideConfig;
    return *values;
}

}  // namespace

std::filesystem::path SecretsFile(const std::filesystem::path& folder) { return folder / "secrets.ini"; }

std::string ReadSecret(const std::filesystem::path& secretsFile, std::string_view section, std::string_view key)
{
    return platform::IniFile::FromFile(secretsFile).getString(section, key, "");
}

std::string CipherConfigText(std::string_view bytes, std::string_view keyText)
{
    std::string out(bytes);
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    Rc4Crypt(data, data, out.size(), keyText);
    return out;
}

std::optional<std::string> DecipherConfigFile(const std::filesystem::path& file, std::string_view keyText)
{
    if (keyText.empty())
        return std::nullopt;
    std::optional<std::string> bytes = platform::ReadWholeFile(file);
    if (!bytes)
        return std::nullopt;
    return CipherConfigText(*bytes, keyText);
}

std::string DataFolderName(const std::string& configured)
{
    const std::filesystem::path path(configured);
    bool below = !configured.empty() && !path.is_absolute() && !path.has_root_name();
    size_t start = 0;
    while (below && start <= configured.size()) {
        const size_t end = std::min(configured.find_first_of("/\\", start), configured.size());
        below = configured.compare(start, end - start, "..") != 0;
        start = end + 1;
    }
    if (below)
        return configured;
    TraceMessage("AppDataPath %s leads out of the data folder; \"Xaldo Vorlando\" instead", configured.c_str());
    return "Xaldo Vorlando";
}

uint32_t ReadRegistryDword(platform::HKEY root, const std::string& keyPath, const std::string& name,
                           uint32_t defaultValue)
{
    uint32_t value = 0;
    if (platform::registry::ReadDword(root, keyPath, name, value) != platform::ERROR_SUCCESS)
        return defaultValue;
    return value;
}

std::string ReadRegistryString(platform::HKEY root, const std::string& keyPath, const std::string& name,
                               size_t maxLength, const std::string& defaultValue)
{
    platform::registry::Value value;
    if (platform::registry::ReadValue(root, keyPath, name, value) != platform::ERROR_SUCCESS)
        return defaultValue;
    if (value.type != platform::REG_SZ && value.type != platform::REG_EXPAND_SZ &&
        value.type != platform::REG_MULTI_SZ)
        return defaultValue;
    // The text up to its terminator; for a multi-string that is its first string.
    size_t end = value.data.find('\0');
    if (end == std::string::npos)
        return defaultValue;
    // A value longer than the caller's buffer does not fit, as on Windows.
    if (end > maxLength)
        return defaultValue;
    return value.data.substr(0, end);
}

KelpoConfig::KelpoConfig(std::string moduleName)
    : m_msgUrl(kDefaultMsgUrl),
      m_onlineHelpUrl(kDefaultOnlineHelpUrl),
      m_popServer(kDefaultPopServer),
      m_mailRequestUrl(kDefaultMailRequestUrl),
      m_moduleName(std::move(moduleName))
{
    m_keyText = GetSecret("Cipher", "KeyText");
    m_loaded = LoadConfig("config.dat") || LoadConfig("kelpo.dll");
}

std::optional<std::string> KelpoConfig::DecryptFile(const std::filesystem::path& source) const
{
    return DecipherConfigFile(source, m_keyText);
}

bool KelpoConfig::LoadConfig(const std::string& fileName)
{
    const std::string source = (std::filesystem::path(GetModuleFolder()) / fileName).string();
    TraceMessage("sFullAppPath: %s", source.c_str());
    std::optional<std::string> plain = DecryptFile(source);
    if (!plain) {
        TraceMessage("decrypt config file failed: fromFile=%s", source.c_str());
        return false;
    }
    TraceMessage("decrypt config file succeeded: fromFile=%s", source.c_str());
    const platform::IniFile config = platform::IniFile::FromBuffer(*plain);
    m_entryName = config.getString("RAS", "EntryName", "-1", kConfigStringBuffer);
    if (m_entryName == "-1") {
        m_entryName = "Vorlando2000";
        return false;
    }
    ReadConfigFile(config);
    return true;
}

void KelpoConfig::ReadConfigFile(const platform::IniFile& config)
{
    using platform::HKEY_CURRENT_USER;
    using platform::HKEY_LOCAL_MACHINE;
    const std::string hklm = config.getString("Registry", "RegHKLM", kDefaultKeyPath, kConfigStringBuffer);
    const std::string hkcu = config.getString("Registry", "RegHKCU", kDefaultKeyPath, kConfigStringBuffer);
    const bool onlineDebug = ReadRegistryDword(HKEY_LOCAL_MACHINE, hklm, "OnlineDebug", 0) != 0;
    uint32_t traceSwitch = ReadRegistryDword(HKEY_LOCAL_MACHINE, hklm, "Trace", 0);
    if (traceSwitch == 0)
        traceSwitch = ReadRegistryDword(HKEY_CURRENT_USER, hkcu, "Trace", 0);
    std::string traceFile = ReadRegistryString(HKEY_LOCAL_MACHINE, hklm, "TraceFile", 512, "");
    if (traceFile.empty())
        traceFile = ReadRegistryString(HKEY_CURRENT_USER, hkcu, "TraceFile", 512, "");
    {
        ProgramWideConfig& wide = ProgramWide();
        std::lock_guard lock(wide.lock);
        wide.regHklm = hklm;
        wide.regHkcu = hkcu;
        wide.onlineDebug = onlineDebug;
        wide.trace = traceSwitch != 0;
        wide.traceFile = traceFile;
    }
    trace::Configure(traceSwitch != 0, traceFile);

    m_partnerId = config.getString("Version", "partnerID", "0", kConfigStringBuffer);
    m_company = config.getString("Version", "company", "Xaldo GmbH", kConfigStringBuffer);
    m_appTitle = config.getString("Application", "AppTitle", "Xaldo Vorlando", kConfigStringBuffer);
    m_appDataPath =
        DataFolderName(config.getString("Application", "AppDataPath", "Xaldo Vorlando", kConfigStringBuffer));
    m_msgUrl = config.getString("URLS", "msgURL", kDefaultMsgUrl, kConfigStringBuffer);
    m_onlineHelpUrl = config.getString("URLS", "onlineHelp", kDefaultOnlineHelpUrl, kConfigStringBuffer);
    m_connectCheckUrl = config.getString("URLS", "connectCheck", "", kConfigStringBuffer);
    m_firstPageUrl = config.getString("URLS", "firstPage", "", kConfigStringBuffer);
    m_popEnabled = config.getInt("POP", "popEnabled", 0);
    m_popSslEnabled = config.getInt("POP", "popSSLEnabled", 0);
    m_mailRequestEnabled = config.getInt("POP", "mailRequestEnabled", 0);
    m_popServer = config.getString("POP", "popServer", kDefaultPopServer, kConfigStringBuffer);
    m_popPort = config.getInt("POP", "popPort", 110);
    m_popSslPort = config.getInt("POP", "popSSLPort", 995);
    m_mailRequestUrl = config.getString("POP", "mailRequestURL", kDefaultMailRequestUrl, kConfigStringBuffer);
}

std::string KelpoConfig::GetRegHKLM()
{
    ProgramWideConfig& wide = ProgramWide();
    std::lock_guard lock(wide.lock);
    return wide.regHklm;
}

std::string KelpoConfig::GetRegHKCU()
{
    ProgramWideConfig& wide = ProgramWide();
    std::lock_guard lock(wide.lock);
    return wide.regHkcu;
}

bool KelpoConfig::GetTrace()
{
    ProgramWideConfig& wide = ProgramWide();
    std::lock_guard lock(wide.lock);
    return wide.trace;
}

bool KelpoConfig::GetOnlineDebug()
{
    ProgramWideConfig& wide = ProgramWide();
    std::lock_guard lock(wide.lock);
    return wide.onlineDebug;
}

std::string KelpoConfig::GetTraceFile()
{
    ProgramWideConfig& wide = ProgramWide();
    std::lock_guard lock(wide.lock);
    return wide.traceFile;
}

std::string KelpoConfig::GetPartnerIdEncoded() const { return PercentEncode(m_partnerId); }

std::string KelpoConfig::InstallerValue(const char* name, size_t maxLength, const std::string& fallback) const
{
    std::string value = ReadRegistryString(platform::HKEY_LOCAL_MACHINE, GetRegHKLM(), name, maxLength, "-1");
    return value == "-1" ? fallback : value;
}

std::string KelpoConfig::GetDistribution() const { return InstallerValue("Distribution", 50, m_distribution); }
std::string KelpoConfig::GetAffiliate() const { return InstallerValue("Affiliate", 50, m_affiliate); }
std::string KelpoConfig::GetAffiliateUserInput() const
{
    return InstallerValue("AffiliateUserInput", 50, m_affiliateUserInput);
}
std::string KelpoConfig::GetDistributionEncoded() const { return PercentEncode(GetDistribution()); }
std::string KelpoConfig::GetAffiliateEncoded() const { return PercentEncode(GetAffiliate()); }
std::string KelpoConfig::GetAffiliateUserInputEncoded() const { return PercentEncode(GetAffiliateUserInput()); }
std::string KelpoConfig::GetFileName() const { return InstallerValue("FileName", 256, m_fileName); }

uint32_t KelpoConfig::GetAdminLoginUsed() const
{
    uint32_t value = ReadRegistryDword(platform::HKEY_LOCAL_MACHINE, GetRegHKLM(), "AdminLoginUsed", 0);
    return value != 0 ? value : m_adminLoginUsed;
}

// Every deliverable lives in the one program folder, so the module's folder
// is the program's.
std::string KelpoConfig::GetModuleFolder() const
{
    std::string folder = platform::ProgramFolder().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string KelpoConfig::GetIconPath() const
{
    const std::filesystem::path folder = GetModuleFolder();
    const size_t blank = m_appTitle.find(' ');
    std::string name = blank == std::string::npos ? "icon.ico" : m_appTitle.substr(0, blank) + ".ico";
    // The title's first word is a file of the module folder, never a path
    // that would copy the icon somewhere else.
    if (name.find_first_of("/\\") != std::string::npos)
        name = "icon.ico";
    const std::filesystem::path icon = folder / name;
    const std::filesystem::path common = folder / "icon.ico";
    std::error_code ec;
    if (!std::filesystem::exists(icon, ec)) {
        if (std::optional<std::string> bytes = platform::ReadWholeFile(common))
            platform::WriteFileAtomically(icon, *bytes, 0644);
    }
    if (!std::filesystem::exists(icon, ec))
        return common.string();
    return icon.string();
}

std::string KelpoConfig::GetSecret(std::string_view section, std::string_view key) const
{
    return ReadSecret(SecretsFile(GetModuleFolder()), section, key);
}
