#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/KelpoConfig.h"
#include "platform/Env.h"
#include "platform/Handles.h"
#include "platform/Ini.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "tests/support/TestRoot.h"

namespace updatertest {

// The key text every deliverable reads from secrets.ini.
inline std::string KeyText()
{
    return platform::IniFile::FromFile(std::string(SOURCE_DIR) + "/resources/secrets.ini")
        .getString("Cipher", "KeyText", "");
}

// A program folder with secrets.ini and, when config is not empty, a
// config.dat enciphered from it; the process's program folder points there.
inline std::filesystem::path MakeProgramFolder(const std::filesystem::path& folder, const std::string& config)
{
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(SOURCE_DIR) + "/resources/secrets.ini", folder / "secrets.ini",
                               std::filesystem::copy_options::overwrite_existing);
    if (!config.empty())
        testsupport::WriteFile(folder / "config.dat", CipherConfigText(config, KeyText()));
    platform::SetProgramFolder(folder);
    return folder;
}

// A key below HKEY_LOCAL_MACHINE, as the installer makes the product's.
inline void CreateMachineKey(const std::string& path)
{
    platform::HKEY key = nullptr;
    if (platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, path, 0, platform::KEY_ALL_ACCESS, &key) ==
        platform::ERROR_SUCCESS)
        platform::RegCloseKey(key);
}

// A second process that holds the file open, as the program running it
// would; it has the file open when this returns (null when it did not start).
inline platform::HANDLE HoldFileOpen(const std::filesystem::path& file)
{
    platform::HANDLE holder = platform::StartProcess({"/bin/sh", "-c", "exec 3<\"$0\"; exec sleep 60", file.string()});
    if (!holder)
        return holder;
    const std::filesystem::path fds = "/proc/" + std::to_string(platform::GetProcessId(holder)) + "/fd";
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator(fds, ec))
            if (std::filesystem::equivalent(fd.path(), file, ec))
                return holder;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return holder;
}

inline const char* kConfig =
    "[RAS]\r\nEntryName=Xaldo Vorlando\r\n"
    "[Registry]\r\nRegHKLM=SOFTWARE\\Xaldo\\Vorlando\r\nRegHKCU=SOFTWARE\\Xaldo\\Vorlando\r\n"
    "[Application]\r\nAppTitle=Xaldo Vorlando\r\nAppDataPath=Xaldo Vorlando\r\n";

}  // namespace updatertest
