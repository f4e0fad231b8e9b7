// The single instance, the command-line mode's files, the updater start and
// the connected mutex.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/LastError.h"
#include "platform/NamedMutex.h"
#include "platform/Processes.h"
#include "platform/Shell.h"
#include "platform/WindowFinder.h"
#include "platform/gui/MessageBoxDialog.h"
#include "ui/Vorlando2xDlg.h"
#include "ui/WzdSheetOption.h"

namespace {

constexpr const char* kStatusFile = "status.etc";
constexpr const char* kRasNameFile = "rasname.etc";
constexpr const char* kUpdaterProgram = "kelpoupd";
constexpr const char* kProgramFile = "vorlando";

}  // namespace

// The files of the command-line mode are the user's own: another user of
// the machine can neither read the status nor name the entry to dial.
std::string CVorlando2xDlg::StatusFilePath() { return m_settings.GetDataFolderFilePath(kStatusFile); }

std::string CVorlando2xDlg::RasNameFilePath() { return m_settings.GetDataFolderFilePath(kRasNameFile); }

bool CVorlando2xDlg::CheckSingleInstance()
{
    const std::string partnerId = m_settings.GetConfig().GetPartnerId();
    m_hConnectedMutex = platform::CreateMutex(nullptr, false, ("VORLANDOCONNECTED_" + partnerId).c_str());
    m_hInstanceMutex = platform::CreateMutex(nullptr, false, ("VORLANDO_" + partnerId).c_str());
    const std::string title = m_settings.GetConfig().GetAppTitle();
    if (platform::GetLastError() != platform::ERROR_ALREADY_EXISTS) {
        // Found from here on: a second start while this one still shows a
        // box of its start hands its command over all the same, and the
        // command waits until the window is set up.
        SetWindowText(title);
        return true;
    }

    const platform::HWND running = platform::FindWindow(nullptr, title.c_str());
    TraceMessage("Vorlando läuft bereits: %s", running ? "Fenster gefunden" : "kein Fenster");
    if (!running)
        return false;
    const platform::HWND popup = platform::GetLastActivePopup(running);
    platform::ShowWindow(running, platform::SW_RESTORE);
    platform::SetForegroundWindow(popup);

    auto post = [running](platform::UINT msg) { platform::PostMessage(running, msg, kRemoteWParam, kRemoteLParam); };
    if (m_commandLine.exit) {
        post(WM_REMOTE_QUIT);
    } else if (m_commandLine.btx) {
        // The running instance dials only an entry named in the file, so the
        // command goes only after the whole file is there.
        CreateDirectoryPathOf(RasNameFilePath());
        if (platform::WriteFileAtomically(RasNameFilePath(), m_commandLine.rasEntry + "\n")) {
            platform::clock::Sleep(200);
            post(WM_REMOTE_DIALENTRY);
        } else {
            TraceMessage("%s konnte nicht geschrieben werden", kRasNameFile);
        }
    } else if (m_commandLine.connect) {
        post(WM_REMOTE_RECONNECT);
    } else if (m_commandLine.cut) {
        post(WM_REMOTE_HANGUP);
    }
    return false;
}

void CVorlando2xDlg::CreateDirectoryPathOf(const std::string& file)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
}

void CVorlando2xDlg::WriteStatusFile()
{
    const std::string path = StatusFilePath();
    CreateDirectoryPathOf(path);
    if (!platform::WriteFileAtomically(path, m_statusResult + "\n" + m_statusText + "\n"))
        TraceMessage("%s konnte nicht geschrieben werden", kStatusFile);
}

std::optional<std::string> CVorlando2xDlg::TakeRasNameFile()
{
    const std::string path = RasNameFilePath();
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::string line;
    std::getline(file, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    file.close();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return line;
}

bool CVorlando2xDlg::CanWriteProgramFolder()
{
    const std::string folder = m_settings.GetProgramFolder();
    if (folder.empty())
        return true;
    const std::string program = folder + "/" + kProgramFile;
    // The file's own write permission, not access(): the super-user may
    // write anything, yet an updater must not replace a file set read-only.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(program, ec);
    if (!ec && std::filesystem::exists(status) &&
        (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none)
        return false;
    const std::string probe = folder + "/kelpo_1.dat";
    {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
    }
    if (!std::filesystem::remove(probe, ec)) {
        TraceMessage("Fehler beim Löschen von %s", probe.c_str());
        return false;
    }
    return true;
}

void CVorlando2xDlg::StartUpdater()
{
    const std::string url = m_settings.GetUrlAutoUpdate();
    if (!IsConnected() || url.empty() || !CanWriteProgramFolder())
        return;
    if (!platform::IsSafeLaunchUrl(url)) {
        TraceMessage("AutoUpdater: unzulässige Adresse");
        return;
    }
    const std::string folder = m_settings.GetProgramFolder();
    const std::vector<std::string> argv = {folder + "/" + kUpdaterProgram, "-url:" + url};
    TraceMessage("AutoUpdater gestartet: \"%s\" %s", argv[0].c_str(), argv[1].c_str());
    platform::StartOptions options;
    options.workingFolder = folder;
    options.detached = true;
    const platform::HANDLE process = platform::StartProcess(argv, options);
    if (!process) {
        TraceMessage("AutoUpdater konnte nicht gestartet werden.");
        return;
    }
    TraceMessage("AutoUpdater erfolgreich gestartet");
    platform::CloseHandle(process);
}

// Every open dialog of this window is cancelled, as if its user had. The
// program's message boxes go too, whoever owns them (a warning without
// owner holds the loop as well), and with the answer that declines: a Yes
// might start again what the end is to stop.
void CVorlando2xDlg::CloseChildDialogs()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || dialog == this || !dialog->isVisible())
            continue;
        if (auto* box = qobject_cast<QMessageBox*>(dialog); box && platform::DeclineMessageBoxDialog(box)) {
            platform::clock::Sleep(100);
            continue;
        }
        if (dialog->windowTitle().isEmpty())
            continue;
        bool ours = false;
        for (QWidget* parent = dialog->parentWidget(); parent && !ours; parent = parent->parentWidget())
            ours = parent == this;
        if (!ours)
            continue;
        // The wizard's Cancel waits while a step runs; the end does not.
        if (auto* wizard = qobject_cast<CWzdSheetOption*>(dialog))
            wizard->CancelAtEnd();
        else
            dialog->reject();
        platform::clock::Sleep(100);
    }
}

void CVorlando2xDlg::TakeConnectedMutex()
{
    if (!m_hConnectedMutex || m_ownsConnectedMutex)
        return;
    const platform::DWORD wait = platform::WaitForSingleObject(m_hConnectedMutex, 5);
    m_ownsConnectedMutex = wait == platform::WAIT_OBJECT_0 || wait == platform::WAIT_ABANDONED;
    // The line is ours now.
    GuardLineAtProcessEnd();
}

void CVorlando2xDlg::ReleaseConnectedMutex()
{
    if (!m_ownsConnectedMutex)
        return;
    platform::ReleaseMutex(m_hConnectedMutex);
    m_ownsConnectedMutex = false;
}
