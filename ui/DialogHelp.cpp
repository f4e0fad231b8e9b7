#include "ui/DialogHelp.h"

#include <filesystem>

#include "foundation/Trace.h"
#include "platform/Shell.h"

bool ShowHelpContext(const std::string& programFolder, int contextId)
{
    const std::filesystem::path file = std::filesystem::path(programFolder) / kHelpFileName;
    const std::string page = (file.parent_path() / file.stem() / (std::to_string(contextId) + ".html")).string();
    if (platform::ShellOpen(page))
        return true;
    TraceMessage("Hilfe: Kontext %d nicht geöffnet", contextId);
    return false;
}

bool ShowHelpContents(const std::string& programFolder)
{
    const std::filesystem::path file = std::filesystem::path(programFolder) / kHelpFileName;
    return platform::ShellOpen((file.parent_path() / file.stem() / "index.html").string());
}
