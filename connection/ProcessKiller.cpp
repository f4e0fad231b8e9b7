#include "connection/ProcessKiller.h"

#include <set>

#include "foundation/Trace.h"
#include "platform/Messages.h"
#include "platform/OsVersion.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "platform/WindowFinder.h"

namespace {

std::string BaseName(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// The process snapshot of Windows 95/98/Me stands here for the machine's
// process list, which is always there.
CProcessKiller::CProcessKiller() : m_bound(true)
{
    TraceMessage("m_pProcess32First = %x", 1u);
    TraceMessage("m_pProcess32Next = %x", 1u);
    TraceMessage("m_pCreateToolhelp32Snapshot = %x", 1u);
}

int CProcessKiller::CloseProgram(const std::string& fileName)
{
    if (platform::GetOsVersion().platformId != platform::kPlatformWin32Windows || !m_bound)
        return 1;
    const std::string wanted = platform::AsciiLower(fileName);
    std::set<platform::DWORD> pids;
    for (const platform::ProcessEntry& process : platform::EnumProcesses()) {
        const std::string path = platform::GetProcessExePath(process.pid).string();
        const std::string name = platform::AsciiLower(BaseName(path.empty() ? process.exeName : path));
        if (name != wanted)
            continue;
        pids.insert(process.pid);
        TraceMessage("fileName: %s, PID: %u", path.c_str(), static_cast<unsigned>(process.pid));
    }
    if (pids.empty())
        return 1;
    for (const platform::WindowInfo& window : platform::EnumWindows()) {
        if (!pids.count(window.processId))
            continue;
        TraceMessage("Killing process: %u", static_cast<unsigned>(window.processId));
        platform::SendMessage(window.hwnd, platform::WM_CLOSE, 0, 0);
    }
    return 1;
}
