#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One component of the update catalogue: what the version file says of it
// (remote side) and what the machine has (local side).
class CUpdateFile {
public:
    // A shortcut of the component: the link file ("....lnk") and its command.
    struct CShellLink {
        std::string linkPath;
        std::string command;
    };

    CUpdateFile() = default;
    virtual ~CUpdateFile() = default;
    CUpdateFile(const CUpdateFile&) = default;
    CUpdateFile& operator=(const CUpdateFile&) = default;

    void Reset();

    // The update decision, given the OS class of the machine (1, 2 or 4).
    bool IsNewer(int osClass) const;
    bool EndsWith(const std::string& text) const;
    bool GetLink(size_t index, CShellLink& link) const;
    void AddLink(const CShellLink& link) { m_links.push_back(link); }
    size_t GetLinkCount() const { return m_links.size(); }
    const std::vector<CShellLink>& GetLinks() const { return m_links; }

    // path, "/" and subpath when there is one.
    std::string GetLocalFolder() const;
    std::string GetLocalPath() const;
    std::string GetInstallPath() const;
    // The installed file: the install path when the component is renamed.
    std::string GetInstalledFile() const { return m_rename.empty() ? GetLocalPath() : GetInstallPath(); }
    // The name up to its last "." (the key of its installed record).
    std::string GetKeyName() const;

    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetSubpath() const { return m_subpath; }
    void SetSubpath(const std::string& subpath) { m_subpath = subpath; }
    const std::string& GetInstall() const { return m_install; }
    void SetInstall(const std::string& install) { m_install = install; }
    const std::string& GetUninstall() const { return m_uninstall; }
    void SetUninstall(const std::string& uninstall) { m_uninstall = uninstall; }
    const std::string& GetRegistryKey() const { return m_registryKey; }
    void SetRegistryKey(const std::string& key) { m_registryKey = key; }
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }
    const std::string& GetLocalVersion() const { return m_localVersion; }
    // Blanks removed; logs the version.
    void SetLocalVersion(const std::string& version, int64_t localTime);
    const std::string& GetRemoteVersion() const { return m_remoteVersion; }
    void SetRemoteVersion(const std::string& version);
    const std::string& GetMd5() const { return m_md5; }
    void SetMd5(const std::string& md5) { m_md5 = md5; }
    const std::string& GetRename() const { return m_rename; }
    void SetRename(const std::string& rename) { m_rename = rename; }
    uint32_t GetPid() const { return m_pid; }
    void SetPid(uint32_t pid) { m_pid = pid; }
    // The text of a process id, read as a 64-bit number of which the low 32 bits count.
    void SetPid(const std::string& pidText);
    bool GetInUse() const { return m_inUse; }
    void SetInUse(bool inUse) { m_inUse = inUse; }
    bool GetQueue() const { return m_queue; }
    void SetQueue(bool queue) { m_queue = queue; }
    bool GetRun() const { return m_run; }
    void SetRun(bool run) { m_run = run; }
    bool GetRunCond() const { return m_runCond; }
    void SetRunCond(bool runCond) { m_runCond = runCond; }
    bool GetObsolete() const { return m_obsolete; }
    void SetObsolete(bool obsolete) { m_obsolete = obsolete; }
    bool GetExist() const { return m_exist; }
    void SetExist(bool exist) { m_exist = exist; }
    int32_t GetFileSize() const { return m_fileSize; }
    void SetFileSize(int32_t size) { m_fileSize = size; }
    int32_t GetWinver() const { return m_winver; }
    void SetWinver(int32_t winver) { m_winver = winver; }
    int64_t GetRemoteTime() const { return m_remoteTime; }
    void SetRemoteTime(int64_t time) { m_remoteTime = time; }
    int64_t GetLocalTime() const { return m_localTime; }
    void SetLocalTime(int64_t time) { m_localTime = time; }

private:
    std::string m_subpath;
    std::string m_install;
    std::string m_uninstall;
    std::string m_registryKey;
    bool m_queue = false;
    std::string m_name;
    std::string m_path;
    std::string m_localVersion;
    std::string m_remoteVersion;
    std::string m_md5;
    std::vector<CShellLink> m_links;
    uint32_t m_pid = 0;
    bool m_inUse = false;
    bool m_run = false;
    bool m_runCond = false;
    bool m_obsolete = false;
    int32_t m_fileSize = 0;
    int32_t m_winver = 7;
    std::string m_rename;
    int64_t m_remoteTime = 0;
    int64_t m_localTime = 0;
    bool m_exist = false;
};

// The number at the front of a version text: the text before the first "."
// or "," (the whole text when it starts with one or has none), its leading
// digits read as a number. Used number by number by IsNewer.
long NextVersionNumber(const std::string& text);

// The file name a Windows name of the version file or of the updater's own
// records stands for here: "Vorlando.exe" is vorlando, "Brindl.dll"
// libbrindl.so, "KelpoUpd.exe" kelpoupd (any case); other names stay as they are.
std::string LocalFileName(const std::string& name);

// A file or folder name taken from the version file may not leave its
// folder: no "/", "\" or "..", not empty.
bool IsSafeFileName(const std::string& name);
// A subfolder taken from the version file: relative, no ".." segment.
bool IsSafeSubpath(const std::string& subpath);
