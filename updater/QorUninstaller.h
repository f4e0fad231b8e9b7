#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "updater/UpdateFile.h"

// Removes the installed components on a worker thread of its own: their
// uninstall commands, files and records, the update-agent control, the
// uninstaller entry and every recorded shortcut. Like the install worker it
// owns a copy of its list and only posts to its view.
class CQorUninstaller {
public:
    CQorUninstaller(std::string hklmKey, std::string hkcuKey);
    virtual ~CQorUninstaller();
    CQorUninstaller(const CQorUninstaller&) = delete;
    CQorUninstaller& operator=(const CQorUninstaller&) = delete;

    void SetViewWindow(platform::HWND view);
    void SetComponentList(const std::vector<CUpdateFile>& components);
    void SetLanguage(int language);
    bool StartUninstallThread();
    void KillUninstallThread();
    bool IsRunning() const;
    static int GetUninstallStageCount() { return 2; }

    struct State;

private:
    std::shared_ptr<State> m_state;
    bool m_started = false;
};
