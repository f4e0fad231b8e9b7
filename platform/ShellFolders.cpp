#include "platform/ShellFolders.h"

#include "platform/Env.h"
#include "platform/Registry.h"

namespace platform {

std::vector<ShellFolder> DefaultShellFolders(bool machine)
{
    if (!machine) {
        return {
            {"AppData", XdgDataHome()},
            {"Startup", XdgConfigHome() / "autostart"},
            {"Desktop", HomeFolder() / "Desktop"},
            {"Programs", XdgDataHome() / "applications"},
        };
    }
    const std::filesystem::path common = PlatformRoot() / "AllUsers";
    std::vector<ShellFolder> folders = {
        {"Common Desktop", common / "Desktop"},
        {"Common Startup", common / "Startup"},
        {"Common Programs", common / "Programs"},
    };
    for (const ShellFolder& f : folders) {
        std::error_code ec;
        std::filesystem::create_directories(f.folder, ec);
    }
    return folders;
}

std::string GetShellFolder(const std::string& name)
{
    const bool common = name.rfind("Common ", 0) == 0;
    std::string folder;
    if (registry::ReadString(common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, kShellFoldersKey, name, folder) !=
        ERROR_SUCCESS)
        return {};
    return folder;
}

}  // namespace platform
