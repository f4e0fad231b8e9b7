// The user's default internet connection: the entry Windows dials when a
// program needs the network. Kept apart from the phone-book code: the
// registry and RAS both define the Windows error numbers.
#include <algorithm>
#include <cstring>

#include "brindl/RasEntry.h"
#include "brindl/Shield.h"
#include "platform/Registry.h"

namespace {

constexpr const char* kRemoteAccessKey = "RemoteAccess";
constexpr const char* kInternetProfile = "InternetProfile";
constexpr size_t kLongestEntryName = 256;

}  // namespace

using brindl::Shield;

int CRasEntry::SetDefaultConnection(const std::string& name)
{
    return Shield(
        [&] {
            platform::HKEY key = nullptr;
            if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, kRemoteAccessKey, 0, platform::KEY_ALL_ACCESS,
                                       &key) != platform::ERROR_SUCCESS)
                return 0;
            platform::RegSetValueEx(key, kInternetProfile, platform::REG_SZ, name.data(),
                                    static_cast<uint32_t>(name.size()));
            platform::RegCloseKey(key);
            return 0;
        },
        0);
}

int CRasEntry::GetDefaultConnection(std::string* name)
{
    if (!name)
        return 1;
    return Shield(
        [&] {
            name->clear();
            platform::HKEY key = nullptr;
            if (platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, kRemoteAccessKey, 0, platform::KEY_READ, &key) !=
                platform::ERROR_SUCCESS)
                return 0;
            // Room for the longest entry name RAS allows.
            char text[kLongestEntryName + 1] = {};
            uint32_t type = 0;
            uint32_t size = sizeof text;
            if (platform::RegQueryValueEx(key, kInternetProfile, &type, text, &size) == platform::ERROR_SUCCESS &&
                (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ))
                *name = std::string(text, strnlen(text, std::min<size_t>(size, sizeof text)));
            platform::RegCloseKey(key);
            return 0;
        },
        0);
}
