#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Handles.h"
#include "platform/WinTypes.h"
#include "updater/UpdateCommandLineInfo.h"
#include "updater/UpdateFile.h"
#include "updater/UpdaterConfig.h"

class CQorUpdApp;

// What the updater shows once it knows what to do: the standard, expert,
// silent and resident views. The application decides when; the views decide
// how it looks. Without windows (CReportViews) the offer is written to
// standard output, so "-check" can be run and tested from a shell.
class CUpdaterViews {
public:
    virtual ~CUpdaterViews() = default;
    // The standard view, modal: install the updates (install true) or, in
    // uninstall mode, remove the installed list. True when it ended with its
    // success flag.
    virtual bool RunStandardView(CQorUpdApp& app, bool install, bool autoUpdate, std::vector<CUpdateFile>& installed,
                                 std::vector<CUpdateFile>& updates) = 0;
    virtual void RunExpertView(CQorUpdApp& app, std::vector<CUpdateFile>& catalogue) = 0;
    // The silent frame with its install worker; false when it could not start.
    virtual bool StartSilentFrame(CQorUpdApp& app, std::vector<CUpdateFile>& updates) = 0;
    // The resident dialog in the notification area; false ends the program.
    virtual bool CreateResidentDialog(CQorUpdApp& app) = 0;
};

// The updater program: command line, single instance, language, the version
// file from the update server, the choice of components, then a view.
class CQorUpdApp {
public:
    // arguments: the command line without the program name.
    explicit CQorUpdApp(std::vector<std::string> arguments);
    virtual ~CQorUpdApp();
    CQorUpdApp(const CQorUpdApp&) = delete;
    CQorUpdApp& operator=(const CQorUpdApp&) = delete;

    void SetViews(std::unique_ptr<CUpdaterViews> views) { m_views = std::move(views); }

    // True when a message loop must run (resident or silent mode).
    bool InitInstance();
    int ExitInstance();
    // One update run; result 1 success, -1 a view ended without success, 0 otherwise.
    int RunUpdate(int& result);

    // Version file and catalogue.
    bool ReadVersionFile(const std::filesystem::path& file);
    void ReadLocalVersions();
    void SelectUpdates();
    void SelectComponent(const std::string& name);
    int ReadInstalledComponents();
    std::string ResolvePathPlaceholder(const std::string& componentName, const std::string& path) const;
    void MigrateComponentRecord(const CUpdateFile& component);

    void ExecuteQueuedBatches();
    void SelfDestruct();
    bool WriteLogFile() const;
    void StoreHintNr() const;
    void RequestQueuedBatches() { m_queuedBatches = true; }
    void CloseActiveView();

    void ReadLanguage();
    int GetLanguage() const { return m_language; }
    void SetLanguage(int language) { m_language = language; }
    int GetOsClass() const { return m_osClass; }
    void SetOsClass(int osClass) { m_osClass = osClass; }
    // 1 Windows 9x, 2 NT before 5.0, 4 NT 5.0 and later, 0 any other.
    static int ReadOsClass();

    const CUpdateCommandLineInfo& GetCommandLine() const { return m_cmdInfo; }
    const updater::KelpoConfig& GetConfig() const { return m_config; }
    // The private folder of this run, "" before the run made it.
    const std::filesystem::path& GetTempFolder() const { return m_tempFolder; }
    void SetTempFolder(const std::filesystem::path& folder) { m_tempFolder = folder; }
    const std::string& GetBaseUrl() const { return m_baseUrl; }
    void SetBaseUrl(const std::string& url);
    std::vector<CUpdateFile>& GetCatalogue() { return m_catalogue; }
    std::vector<CUpdateFile>& GetUpdateList() { return m_updateList; }
    const std::string& GetVersionAttribute() const { return m_versionAttribute; }
    int GetHintId() const { return m_hintId; }
    const std::string& GetHintUrl() const { return m_hintUrl; }
    const std::string& GetHintLabel() const { return m_hintLabel; }
    // The view that runs while the resident dialog is the main window.
    void SetActiveView(platform::HWND view) { m_activeView = view; }
    platform::HWND GetActiveView() const { return m_activeView; }

    // The file this component's record and copies name: its installed file.
    static std::string InstalledRecordKey(const std::string& hklmKey, const std::string& subpath);

private:
    bool RunUninstall(int& result);
    int RunInstall(int& result);
    bool TakeMutex(const char* name, platform::HANDLE& handle);
    void CloseUpdMutex();
    void ReadModule(const void* node);
    void ReadObsolete(const void* node);
    void ReadMsg(const void* node);
    void ReadInstalledKey(const std::string& keyPath);
    void RemoveRunFolder();

    CUpdateCommandLineInfo m_cmdInfo;
    updater::KelpoConfig m_config{"QorUpd.exe"};
    std::unique_ptr<CUpdaterViews> m_views;
    int m_osClass = 0;
    int m_language = 7;
    std::filesystem::path m_tempFolder;
    std::string m_baseUrl;
    std::vector<CUpdateFile> m_catalogue;
    std::vector<CUpdateFile> m_updateList;
    std::string m_versionAttribute;
    int m_hintId = -1;
    std::string m_hintUrl;
    std::string m_hintLabel;
    bool m_queuedBatches = false;
    platform::HWND m_activeView{};
    bool m_keepRunFolder = false;
    platform::HANDLE m_updMutex = nullptr;
    platform::HANDLE m_updMutex1 = nullptr;
};

// The offer's status line: the download size of the update list in kB, or
// the clean-up text when only obsolete files are to go.
std::string DownloadSizeText(const std::vector<CUpdateFile>& updates, int language);

// Without windows: the offer of a run (what an update would bring) on standard output.
class CReportViews : public CUpdaterViews {
public:
    bool RunStandardView(CQorUpdApp& app, bool install, bool autoUpdate, std::vector<CUpdateFile>& installed,
                         std::vector<CUpdateFile>& updates) override;
    void RunExpertView(CQorUpdApp& app, std::vector<CUpdateFile>& catalogue) override;
    bool StartSilentFrame(CQorUpdApp& app, std::vector<CUpdateFile>& updates) override;
    bool CreateResidentDialog(CQorUpdApp& app) override;
};
