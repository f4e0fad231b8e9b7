#include "updater/ShellLinks.h"

#include <cstring>
#include <strings.h>

#include "platform/Registry.h"
#include "platform/ShellFolders.h"
#include "platform/Shortcut.h"
#include "updater/UpdaterLog.h"

namespace {

constexpr uint32_t kMaxName = 260;
constexpr uint32_t kMaxData = 260;

std::string LinkRecordKey(const std::string& hkcuKey) { return hkcuKey + "\\KelpoUpd"; }

bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder)
{
    if (folder.empty() || !folder.is_absolute())
        return false;
    auto f = file.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++f) {
        if (part->empty())
            continue;  // a trailing separator
        if (f == file.end() || *f != *part)
            return false;
    }
    return f != file.end();
}

}  // namespace

long CreateShellLink(const std::string& target, const std::string& linkPath, const std::string& description,
                     const std::string& arguments)
{
    return platform::CreateShortcut(target, linkPath, description, arguments, {}) ? S_OK_RESULT : E_FAIL_RESULT;
}

void CreateComponentLinks(const CUpdateFile& component, const std::string& hkcuKey)
{
    const std::string target = component.GetInstalledFile();
    for (const CUpdateFile::CShellLink& link : component.GetLinks()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(link.linkPath).parent_path(), ec);
        if (CreateShellLink(target, link.linkPath, "", link.command) != S_OK_RESULT)
            LogLine(LOG_ERR, "ThreadStage_Links: Error while creating %s", link.linkPath.c_str());
        platform::registry::WriteString(platform::HKEY_CURRENT_USER, LinkRecordKey(hkcuKey), link.linkPath,
                                        component.GetName());
        LogLine(LOG_INFO, "ThreadStage_Links: Create Link: %s -> %s", link.linkPath.c_str(),
                component.GetLocalPath().c_str());
    }
}

bool IsRemovableShortcut(const std::string& linkPath)
{
    const std::filesystem::path file = std::filesystem::path(linkPath).lexically_normal();
    const std::string extension = file.extension().string();
    if (!file.is_absolute() || (strcasecmp(extension.c_str(), ".lnk") != 0 &&
                                strcasecmp(extension.c_str(), ".desktop") != 0))
        return false;
    for (const auto& part : file) {
        if (part == "..")
            return false;
    }
    for (const char* name : {"Desktop", "Startup", "Programs", "Common Desktop", "Common Startup", "Common Programs"}) {
        const std::string folder = platform::GetShellFolder(name);
        if (!folder.empty() && IsInside(file, std::filesystem::path(folder).lexically_normal()))
            return true;
    }
    return false;
}

void RemoveComponentLinks(const std::string& hkcuKey, const std::string& componentName)
{
    using namespace platform;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, LinkRecordKey(hkcuKey), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    for (uint32_t index = 0;;) {
        char name[kMaxName + 1];
        uint32_t nameLength = sizeof name;
        char data[kMaxData + 1] = {};
        uint32_t dataSize = kMaxData;
        uint32_t type = 0;
        const int32_t rc = RegEnumValue(key, index, name, &nameLength, &type, data, &dataSize);
        if (rc == ERROR_MORE_DATA) {
            ++index;
            continue;
        }
        if (rc != ERROR_SUCCESS)
            break;
        const std::string linkPath(name, nameLength);
        const std::string owner(data, strnlen(data, dataSize));
        if (type != REG_SZ ||
            (strcasecmp(owner.c_str(), componentName.c_str()) != 0 && strcasecmp(owner.c_str(), "dummy") != 0)) {
            ++index;
            continue;
        }
        if (IsRemovableShortcut(linkPath)) {
            if (!DeleteShortcut(linkPath))
                LogLine(LOG_ERR, "Error while removing the link %s", linkPath.c_str());
        } else {
            LogLine(LOG_ERR, "Error: the record %s names no shortcut; the file is kept", linkPath.c_str());
        }
        if (RegDeleteValue(key, linkPath) != ERROR_SUCCESS)
            ++index;
        // After a deletion the same index holds the next value.
    }
    RegCloseKey(key);
}
