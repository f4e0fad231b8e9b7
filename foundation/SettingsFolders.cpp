#include <cstdio>
#include <random>
#include <system_error>

#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/UrlEncode.h"
#include "foundation/UrlHash.h"
#include "foundation/WindowsVersion.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcut.h"

#ifndef PRODUCT_VERSION
#define PRODUCT_VERSION ""
#endif

namespace {

constexpr size_t kInstallKeyLength = 15;
constexpr size_t kReportIdLength = 64;
// The executable the autostart shortcut starts ("Vorlando.exe" of the original).
constexpr const char* kProgramFile = "vorlando";

std::string ShellFolderOrHome(platform::HKEY root, const std::string& name)
{
    std::string folder;
    if (platform::registry::ReadString(root, platform::kShellFoldersKey, name, folder) != platform::ERROR_SUCCESS)
        return platform::HomeFolder().string();
    return folder;
}

std::string FormatGuid(const platform::Guid& guid)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08X%04X%04X", static_cast<unsigned>(guid.data1),
                  static_cast<unsigned>(guid.data2), static_cast<unsigned>(guid.data3));
    std::string out = text;
    for (uint8_t byte : guid.data4) {
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(byte));
        out += text;
    }
    return out;
}

std::string Join(const std::filesystem::path& folder, const std::string& name) { return (folder / name).string(); }

}  // namespace

std::string GetUserShellFolder(const std::string& name) { return ShellFolderOrHome(platform::HKEY_CURRENT_USER, name); }

std::string GetCommonShellFolder(const std::string& name)
{
    return ShellFolderOrHome(platform::HKEY_LOCAL_MACHINE, name);
}

std::string CSettings::GetProgramFolder()
{
    if (m_programFolder.empty()) {
        m_programFolder = platform::ProgramFolder().string();
        while (m_programFolder.size() > 1 && m_programFolder.back() == '/')
            m_programFolder.pop_back();
    }
    return m_programFolder;
}

// Asks for the shell folder itself: the home-folder fallback of
// GetUserShellFolder would hide the missing value this depends on.
std::string CSettings::GetDataFolder()
{
    std::filesystem::path base = platform::GetShellFolder("AppData");
    if (base.empty())
        base = GetProgramFolder();
    return (base / GetConfig().GetAppDataPath() / "Data").string();
}

std::string CSettings::GetDataFilePath(const std::string& fileName)
{
    const std::string inData = GetDataFolderFilePath(fileName);
    std::error_code ec;
    if (std::filesystem::exists(inData, ec))
        return inData;
    return Join(GetProgramFolder(), fileName);
}

std::string CSettings::GetDataFolderFilePath(const std::string& fileName) { return Join(GetDataFolder(), fileName); }

void CSettings::AppendQueryParam(std::string& url, const std::string& param)
{
    if (param.empty())
        return;
    if (url.find('?') != std::string::npos)
        url += "&";
    else if (!url.empty() && url.back() == '/')
        url += "?";
    else
        url += "/?";
    url += param;
}

std::string CSettings::BuildReportQuery(std::string& url, int transferError)
{
    std::string hashInput;
    auto add = [&](const char* name, const std::string& value) {
        AppendQueryParam(url, std::string(name) + PercentEncode(value));
        hashInput += value;
    };
    auto addWhole = [&](const std::string& param) {
        AppendQueryParam(url, param);
        hashInput += param;
    };
    const KelpoConfig& config = GetConfig();
    add("partnerid=", config.GetPartnerId());
    add("distribution=", config.GetDistribution());
    add("affiliate=", config.GetAffiliate());
    add("affiliate_user_input=", config.GetAffiliateUserInput());
    add("version=", GetProductVersion(false));
    add("reportid=", GetDefaultKeyR(false));
    addWhole("transfererror=" + std::to_string(transferError));
    add("winver=", GetWindowsVersionText(false));
    if (m_tracking)
        addWhole(GetDefaultKey());
    return hashInput;
}

void CSettings::AppendReportHash(std::string& url, const std::string& installDate)
{
    std::string hashInput = BuildReportQuery(url, 0);
    const std::string downloadDate = GetDownloadDate(false);
    const std::string timestamp = GetTimestampText();
    AppendQueryParam(url, "installdate=" + PercentEncode(installDate));
    hashInput += installDate;
    AppendQueryParam(url, "downloaddate=" + PercentEncode(downloadDate));
    hashInput += downloadDate;
    AppendQueryParam(url, "timestamp=" + PercentEncode(timestamp));
    hashInput += timestamp;
    std::string hash;
    CUrlHash().GetHash(hash, m_keyText, hashInput);
    AppendQueryParam(url, "hash=" + PercentEncode(hash));
}

std::string CSettings::GetProductVersion(bool encode) const
{
    const std::string version = PRODUCT_VERSION;
    return encode ? PercentEncode(version) : version;
}

std::string CSettings::GetDefaultKey()
{
    if (ReadUserString("DefaultKey") && GetLastValue().size() >= 2)
        return "time=" + GetLastValue();
    std::optional<platform::DiskFreeSpace> space = platform::GetDiskFreeSpace("C:\\");
    std::string key = std::to_string(space ? space->freeClusters : 0);
    if (key.size() < kInstallKeyLength) {
        // Numbers of the range the original generator gives (0 to 32767).
        std::minstd_rand random(static_cast<std::minstd_rand::result_type>(platform::clock::NowSeconds()));
        std::string fill;
        while (fill.size() < kInstallKeyLength - key.size())
            fill += std::to_string(random() % 32768);
        key += fill;
    }
    if (key.size() > kInstallKeyLength)
        key = key.substr(key.size() - kInstallKeyLength);
    WriteUserString("DefaultKey", key);
    return "time=" + key;
}

std::string CSettings::GetDefaultKeyR(bool encode)
{
    std::string id;
    if (ReadUserString("DefaultKeyR") && GetLastValue().size() >= 2) {
        id = GetLastValue();
    } else {
        id = GetDiskFreeText();
        if (id.size() < kReportIdLength) {
            if (std::optional<platform::Guid> guid = platform::CreateGuid())
                id += FormatGuid(*guid);
        }
        if (id.size() > kReportIdLength)
            id.resize(kReportIdLength);
        WriteUserString("DefaultKeyR", id);
    }
    return encode ? PercentEncode(id) : id;
}

std::string CSettings::GetDiskFreeText()
{
    static constexpr const char* kDrives[] = {"c:\\", "d:\\", "e:\\", "f:\\", "g:\\",
                                              "h:\\", "i:\\", "j:\\", "k:\\", "l:\\"};
    for (const char* drive : kDrives)
        if (std::optional<platform::DiskFreeSpaceEx> space = platform::GetDiskFreeSpaceEx(drive))
            return std::to_string(space->freeBytesAvailable);
    std::string text;
    for (const char* drive : kDrives)
        if (std::optional<platform::DiskFreeSpace> space = platform::GetDiskFreeSpace(drive))
            text = std::to_string(space->sectorsPerCluster * space->bytesPerSector * space->freeClusters);
    return text;
}

std::string CSettings::GetAutostartLinkPath()
{
    return Join(GetUserShellFolder("Startup"), GetConfig().GetAppTitle() + ".lnk");
}

bool CSettings::IsAutostartLinkPresent() { return platform::ShortcutExists(GetAutostartLinkPath()); }

void CSettings::SetAutostart(bool on, std::vector<CAutostartValues>* knownAutostarts)
{
    const std::string link = GetAutostartLinkPath();
    if (!on) {
        if (platform::ShortcutExists(link))
            platform::DeleteShortcut(link);
        return;
    }
    if (platform::ShortcutExists(link))
        return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(link).parent_path(), ec);
    const std::string target = Join(GetProgramFolder(), kProgramFile);
    if (!platform::CreateShortcut(target, link, GetConfig().GetAppTitle(), "-m", GetConfig().GetIconPath())) {
        TraceMessage("SetAutostart: creating %s failed", link.c_str());
        return;
    }
    if (!knownAutostarts)
        return;
    for (const CAutostartValues& entry : *knownAutostarts)
        if (entry.GetName() == "Vorlando" && entry.GetCommand() == link)
            return;
    CAutostartValues own;
    own.SetName("Vorlando");
    own.SetCommand(link);
    own.SetLocation(CAutostartValues::kOwnShortcut);
    knownAutostarts->push_back(own);
}
