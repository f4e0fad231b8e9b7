// The views without windows: what a run would do, on standard output.
#include <cstdio>

#include "updater/LangStrings.h"
#include "updater/QorUpdApp.h"
#include "updater/UpdaterLog.h"

namespace {

void PrintComponents(const std::vector<CUpdateFile>& components)
{
    for (const CUpdateFile& component : components) {
        if (component.GetObsolete())
            std::printf("- %s\n", component.GetLocalPath().c_str());
        else
            std::printf("%s %s -> %s\n", component.GetName().c_str(),
                        component.GetLocalVersion().empty() ? "-" : component.GetLocalVersion().c_str(),
                        component.GetRemoteVersion().empty() ? "-" : component.GetRemoteVersion().c_str());
    }
}

}  // namespace

bool CReportViews::RunStandardView(CQorUpdApp& app, bool install, bool, std::vector<CUpdateFile>&,
                                   std::vector<CUpdateFile>& updates)
{
    if (install) {
        std::printf("%s\n", LoadLangString(1000, app.GetLanguage()).c_str());
        std::printf("%s\n", DownloadSizeText(updates, app.GetLanguage()).c_str());
    } else {
        std::printf("%s\n", LoadLangString(1022, app.GetLanguage()).c_str());
    }
    PrintComponents(updates);
    std::fflush(stdout);
    LogLine(LOG_INFO, "No window to install with: the offer went to standard output.");
    return false;
}

void CReportViews::RunExpertView(CQorUpdApp&, std::vector<CUpdateFile>& catalogue)
{
    PrintComponents(catalogue);
    std::fflush(stdout);
}

bool CReportViews::StartSilentFrame(CQorUpdApp& app, std::vector<CUpdateFile>& updates)
{
    std::vector<CUpdateFile> none;
    RunStandardView(app, true, false, none, updates);
    return false;
}

// Without a tray the resident mode checks once and ends.
bool CReportViews::CreateResidentDialog(CQorUpdApp& app)
{
    int result = 0;
    app.RunUpdate(result);
    return false;
}
