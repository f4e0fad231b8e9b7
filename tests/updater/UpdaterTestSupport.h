#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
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

namespace detail {

// Whether the process has the file open.
inline bool HasFileOpen(const std::string& pid, const std::filesystem::path& file)
{
    return !platform::FindProcessesWithFileOpen(file, {static_cast<platform::DWORD>(std::stoul(pid))}).empty();
}

// The parent of a process called "sleep", or empty.
inline std::string ParentOfSleep(const std::filesystem::path& process)
{
    std::ifstream in(process / "stat");
    std::string line;
    std::getline(in, line);  // "PID (NAME) STATE PPID ..."
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || line.substr(open + 1, close - open - 1) != "sleep")
        return {};
    char state = 0;
    std::string parent;
    std::istringstream(line.substr(close + 1)) >> state >> parent;
    return parent;
}

}  // namespace detail

// A second process that holds the file open, as the program running it
// would; it has the file open when this returns (null when it did not start).
inline platform::HANDLE HoldFileOpen(const std::filesystem::path& file)
{
    platform::HANDLE holder = platform::StartProcess({"/bin/sh", "-c", "exec 3<\"$0\"; exec sleep 60", file.string()});
    if (!holder)
        return holder;
    const std::string pid = std::to_string(platform::GetProcessId(holder));
    for (int i = 0; i < 500; ++i) {
        if (detail::HasFileOpen(pid, file))
            return holder;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return holder;
}

// Returns once the shell running the script has found its file in use and
// pauses before it asks again (a "sleep" of the shell's own); false when the
// script ended first, or its shell never came to that.
inline bool WaitUntilScriptWaits(const std::filesystem::path& script)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        if (!std::filesystem::exists(script, ec))
            return false;
        for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string parent = detail::ParentOfSleep(process.path());
            if (!parent.empty() && detail::HasFileOpen(parent, script))
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Returns once the folder is gone (a script takes its run folder along at
// its end); false when it is still there after a generous while.
inline bool WaitUntilGone(const std::filesystem::path& folder)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while (std::filesystem::exists(folder, ec) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !std::filesystem::exists(folder, ec);
}

inline const char* kConfig =
    "[RAS]\r\nEntryName=Xaldo Vorlando\r\n"
    "[Registry]\r\nRegHKLM=SOFTWARE\\Xaldo\\Vorlando\r\nRegHKCU=SOFTWARE\\Xaldo\\Vorlando\r\n"
    "[Application]\r\nAppTitle=Xaldo Vorlando\r\nAppDataPath=Xaldo Vorlando\r\n";

}  // namespace updatertest
