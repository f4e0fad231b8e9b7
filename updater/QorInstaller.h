#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "updater/UpdateFile.h"

// A command of the version file for one file: the first "%P%" becomes the
// path in double quotes, then the first "%N%" the file name in double quotes.
class CInstallStringParser {
public:
    CInstallStringParser(std::string path, std::string command);
    virtual ~CInstallStringParser() = default;
    std::string GetCommand() const;

private:
    std::string m_path;
    std::string m_command;
};

// What the installer needs of the run beyond its component list.
struct InstallRunSettings {
    std::filesystem::path tempFolder;
    std::string baseUrl;
    std::string versionAttribute;
    int language = 7;
};

// Installs an update list on a worker thread of its own: download and
// digest, the close-programs handshake with the view (UWM_CLOSEAPPS and the
// ready code), unpack, uninstall commands, obsolete files, copy, install
// commands, records, shortcuts, clean-up and scripts for files in use. It
// talks to its view only by posted messages, so a view that is gone simply
// gets nothing more.
//
// The worker owns what it works on: its copy of the list, the view handle,
// the running flag. A worker that does not end within the wait of
// KillInstallThread keeps that state alive until it has ended by itself;
// nothing it uses is freed under it.
class CQorInstaller {
public:
    CQorInstaller(std::string updaterFolder, std::string hklmKey, std::string hkcuKey, std::string uninstallerName);
    virtual ~CQorInstaller();
    CQorInstaller(const CQorInstaller&) = delete;
    CQorInstaller& operator=(const CQorInstaller&) = delete;

    void SetViewWindow(platform::HWND view);
    // Copied: the view may change or drop its list while the worker runs.
    void SetUpdateList(const std::vector<CUpdateFile>& updates);
    void SetRunSettings(const InstallRunSettings& settings);
    void SetRegisterUninstaller(bool on);

    bool StartInstallThread();
    void KillInstallThread();
    bool IsRunning() const;
    static int GetInstallStageCount() { return 7; }

    // -1 no answer yet, 1 programs closed (go on), 2 cancelled.
    static void SetReadyCode(int code);
    static int GetReadyCode();
    // True while a worker waits for the answer to its UWM_CLOSEAPPS: once
    // it gave up, a late answer changes nothing (and kills nothing).
    static bool IsWaitingForReadyCode();

    struct State;

private:
    std::shared_ptr<State> m_state;
    bool m_started = false;
};
