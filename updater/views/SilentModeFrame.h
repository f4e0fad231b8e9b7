#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/MessageTarget.h"
#include "updater/QorInstaller.h"
#include "updater/UpdateFile.h"

class CQorUpdApp;

// The hidden window of a silent installation: it receives the install
// worker's messages, answers its request to close programs with the
// automatic close attempts alone (no box, nothing ended by force), starts
// the components again after success and ends the program with the result.
class CSilentModeFrame : public platform::MessageTarget {
public:
    explicit CSilentModeFrame(CQorUpdApp& app);
    ~CSilentModeFrame() override;

    void SetCatalogue(std::vector<CUpdateFile>* catalogue) { m_catalogue = catalogue; }
    void SetUpdateList(const std::vector<CUpdateFile>& updates) { m_updates = updates; }
    void SetLogPath(const std::string& path) { m_logPath = path; }
    bool StartInstall();

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

private:
    CQorUpdApp& m_app;
    std::string m_logPath;
    std::vector<CUpdateFile> m_updates;
    std::vector<CUpdateFile>* m_catalogue = nullptr;
    std::unique_ptr<CQorInstaller> m_installer;
};
