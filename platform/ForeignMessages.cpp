/*
 * Filters window messages from other processes, by message number and, for one group, by where the
 * sender's executable lies. AdmitForeignMessage is the gate: WhoMaySend sorts the number into a
 * class, and RunsOurProgram looks up the sender only for the class that needs it. A number in no
 * class is refused, so a new one must be added to WhoMaySend to get through.
 */
#include "platform/ForeignMessages.h"

#include <cstdio>
#include <filesystem>

#include "platform/Debug.h"
#include "platform/Env.h"
#include "platform/Messages.h"
#include "platform/Processes.h"

namespace platform {
namespace {

// The numbers other processes rely on; the dialer's own names for them live
// with its main window.
constexpr UINT kFirstRemoteCommand = 0x406;
constexpr UINT kLastRemoteCommand = 0x409;
constexpr UINT kQuitWithoutQuestion = 0x470;

std::filesystem::path Canonical(const std::filesystem::path& p)
{
    // Links and dot segments are resolved so that two spellings of one folder compare equal; on an
    // error the path stays as given.
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(p, ec);
    return ec ? p : c;
}

}  // namespace

ForeignSender WhoMaySend(UINT msg)
{
    // Registered numbers are known only at run time, so each is asked for once and kept.
    static const UINT rasMsg = RegisterWindowMessage("Brindl_DefaultRasMsg");
    static const UINT rasCheckMsg = RegisterWindowMessage("Brindl_DefaultRasCheckMsg");
    if (msg == WM_CLOSE || msg == kQuitWithoutQuestion)
        return ForeignSender::AnyProcess;
    if ((msg >= kFirstRemoteCommand && msg <= kLastRemoteCommand) || msg == rasMsg || msg == rasCheckMsg)
        return ForeignSender::OurPrograms;
    return ForeignSender::Nobody;
}

bool RunsOurProgram(pid_t pid)
{
    if (pid <= 0)
        return false;
    const std::filesystem::path exe = GetProcessExePath(static_cast<DWORD>(pid));
    if (exe.empty())
        return false;
    return Canonical(exe.parent_path()) == Canonical(ProgramFolder());
}

bool AdmitForeignMessage(UINT msg, WPARAM wParam, LPARAM lParam, pid_t sender)
{
    bool admitted = false;
    switch (WhoMaySend(msg)) {
    case ForeignSender::AnyProcess: admitted = true; break;
    case ForeignSender::OurPrograms: admitted = RunsOurProgram(sender); break;
    case ForeignSender::Nobody: break;
    }
    if (!admitted) {
        char line[160];
        std::snprintf(line, sizeof line, "window message 0x%X (%llu, %lld) from process %d refused\n", msg,
                      static_cast<unsigned long long>(wParam), static_cast<long long>(lParam), static_cast<int>(sender));
        DebugOutput(line);
    }
    return admitted;
}

}  // namespace platform
