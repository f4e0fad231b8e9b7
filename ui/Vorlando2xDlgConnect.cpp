// Connect, hang-up and quit around the dial controller, and the remote
// commands of a second start.
#include "ui/Vorlando2xDlg.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include <QApplication>
#include <QGroupBox>

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "connection/RasEntryAdapter.h"
#include "foundation/Trace.h"
#include "online/ProviderCheck.h"
#include "online/ServerInfo.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Internet.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "platform/OsVersion.h"
#include "tariff/Tarif.h"
#include "ui/ControllerDialogs.h"
#include "ui/PshSheet.h"
#include "ui/DlgDownload.h"
#include "ui/DlgMessage.h"
#include "ui/MainWindowTimers.h"
#include "ui/StartAhead.h"

namespace {

constexpr int kQuitQuestion = 5115;
constexpr int kBoxCaption = 138;
// Longer than a line takes to go once hung up.
constexpr uint64_t kEndedLineWaitMs = 5000;

// The status file has one line for the text: a box text's line breaks
// become single blanks.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

// The frame's caption takes an "&" as a key letter, as every caption does: a
// provider's name is shown as it is written and gives the window no key.
std::string ConnectionCaption(const std::string& providerName)
{
    std::string caption = "Aktuelle Verbindung : ";
    for (char c : providerName) {
        caption += c;
        if (c == '&')
            caption += '&';
    }
    return caption;
}

}  // namespace

// The dial controller ---------------------------------------------------

bool CVorlando2xDlg::IsPostConnectDone() { return !m_pActiveProvider || m_pActiveProvider->IsPostConnectDone(); }

bool CVorlando2xDlg::CreateDialController()
{
    m_pActiveProvider = new CActiveProvider(&m_settings, nullptr, &m_messageHandler, &m_reportLink, this);
    m_pActiveProvider->SetTipWindow([this](const std::string& title, const std::string& text) {
        CDlgMessage_95 window(this, title);
        window.SetText(text);
        window.ShowModal();
    });
    m_pActiveProvider->SetPriceRiseWindow([this](double oldPrice, double oldFee, const std::string& id) {
        m_onlineDisplay.OnCurrentTarifPriceRose(oldPrice, oldFee, id);
    });
    m_pActiveProvider->SetTrayIconUpdate(
        [this] { traywindow::UpdateTrayIcon(m_tray.get(), IsConnected(), TrayIcons()); });
    PrepareMailCheck();
    m_rasEntry = std::make_unique<RasEntryAdapter>();
    m_dialogs = std::make_unique<ControllerDialogs>(m_pActiveProvider, this);
    m_pActiveProvider->SetRasEntry(m_rasEntry.get());
    m_pActiveProvider->SetDialogs(m_dialogs.get());
    m_pActiveProvider->SetMessageFileReader(
        [this] { CServerInfo().UpdateServerInfo(&m_pActiveProvider->GetOnlineHost(), false, true); });
    m_pActiveProvider->SetProviderTestDialog([this](CTarifUpdate& update, OnlineHost::SpeedMeasurement& measurement) {
        CDlgDownload dialog(this);
        dialog.m_testMode = 1;
        dialog.SetTarifUpdate(&update);
        const int result = RunDownloadWindow(dialog);
        measurement = {};
        if (dialog.GetSuccess())
            measurement = {true, dialog.GetFileSize(), dialog.GetDurationMs()};
        return result;
    });
    m_pActiveProvider->SetProviderTestResultWindow(
        [this](const std::string& providerId) { ShowProviderTestResult(providerId); });
    m_pActiveProvider->SetDownloadDialog([this](CTarifUpdate& update) {
        CDlgDownload dialog(this);
        dialog.SetTarifUpdate(&update);
        return RunDownloadWindow(dialog);
    });
    if (StartAhead* ahead = StartAhead::Current())
        m_tarifModul.SetHolidayReader(
            [ahead](const std::filesystem::path& file, CHolidayList& holidays, bool& loaded) {
                return ahead->TakeHolidays(file, holidays, loaded);
            });
    m_tarifModul.Init(&m_pActiveProvider->GetTarifHost());
    m_pActiveProvider->SetTarifModul(&m_tarifModul);
    CTarif* current = m_tarifModul.FindTarif(m_settings.GetDefaultConnection());
    if (!current)
        current = m_tarifModul.FindTarif(kFallbackTarifId);
    m_pActiveProvider->SetCurrentTarif(current);
    m_onlineDisplay.SetActiveProvider(m_pActiveProvider);
    // A price change and a dropped channel end a part of the connection for
    // the report as for the cost log.
    m_onlineDisplay.SetReport(&m_reportLink);
    SetupProviderListContext();

    OnlineDisplayState& state = m_onlineDisplay.State();
    state.lastClockTick = state.previousClockTick = COleDateTime::GetCurrentTime();
    SetTimer(mainwnd::TIMER_CLOCK, mainwnd::kClockMs);
    // On failure the check has shown its box and sent WM_CLOSE, which
    // ended the window already.
    if (!m_pActiveProvider->Initialize())
        return false;
    m_pActiveProvider->SetAfterDllStart(m_startedByDialingLibrary);
    m_pActiveProvider->GetZuordnung()->Load();
    return true;
}

int CVorlando2xDlg::RunDownloadWindow(CDlgDownload& dialog)
{
    return HoldingCallersDials([&dialog] { return dialog.DoModal(); });
}

int CVorlando2xDlg::HoldingCallersDials(const std::function<int()>& run)
{
    ++m_downloadWindows;
    const int result = run();
    --m_downloadWindows;
    // Inside a dial, the dial's end runs them.
    if (m_downloadWindows == 0 && !m_dialing)
        RunHeldRemoteCommands();
    return result;
}

void CVorlando2xDlg::DestroyDialController()
{
    // The sheet's pages borrow the controller.
    m_sheet.reset();
    m_sheetDue = false;
    m_onlineDisplay.SetActiveProvider(nullptr);
    m_onlineDisplay.SetReport(nullptr);
    m_listContext.hooks = {};
    delete m_pActiveProvider;
    m_pActiveProvider = nullptr;
    m_dialogs.reset();
    m_rasEntry.reset();
}

void CVorlando2xDlg::SetupProviderListContext()
{
    m_listContext.window = this;
    m_listContext.list = m_providerList;
    m_listContext.modul = &m_tarifModul;
    m_listContext.settings = &m_settings;
    providerlist::ProviderListHooks& hooks = m_listContext.hooks;
    hooks.hasDialController = [this] { return m_pActiveProvider != nullptr; };
    hooks.pulseBillingHeld = [this] { return m_pActiveProvider && m_pActiveProvider->IsPulseBillingHeld(); };
    hooks.liveConnectionTarif = [this](CTarif*& tarif) {
        if (!m_pActiveProvider)
            return false;
        tarif = m_pActiveProvider->GetActiveConnection().GetTarif();
        return true;
    };
    hooks.isConnected = [this] { return IsConnected(); };
    hooks.setCurrentTarif = [this](CTarif* tarif) {
        if (m_pActiveProvider)
            m_pActiveProvider->SetCurrentTarif(tarif);
    };
    hooks.offerTarifForExpired = [this] { return m_onlineDisplay.OfferTarifForExpired(); };
    hooks.checkCheaperTarif = [this](int kind) { m_onlineDisplay.CheckCheaperTarif(kind); };
    // The speeds the provider test measured; the list shows them beside the
    // prices. Read only: a damaged file is the test's to set aside.
    hooks.readSpeeds = [](const std::filesystem::path& file) {
        const std::optional<std::string> bytes = platform::ReadWholeFile(file);
        std::vector<CProviderCheckData> records;
        std::string error;
        if (!bytes || !providercheck::Parse(*bytes, records, error))
            throw std::runtime_error("providercheck.usr: " + error);
        std::vector<providerlist::ProviderSpeed> speeds;
        speeds.reserve(records.size());
        for (const CProviderCheckData& record : records)
            speeds.push_back({record.m_providerId, record.m_speed});
        return speeds;
    };
}

void CVorlando2xDlg::RefreshProviderList(platform::WPARAM wParam, platform::LPARAM lParam)
{
    m_listContext.btx = m_commandLine.btx;
    providerlist::RefreshProviderList(m_listContext, wParam, lParam);
    // A new tariff file may change its prices sooner.
    m_onlineDisplay.ArmPriceChangeTimer();
}

void CVorlando2xDlg::ShowTarifInfo()
{
    if (m_pActiveProvider)
        providerlist::ShowTarifInfo(this, m_pActiveProvider->GetCurrentTarif());
}

bool CVorlando2xDlg::IsConnected() { return m_pActiveProvider && m_pActiveProvider->GetConnectionState(-1) == 1; }

void CVorlando2xDlg::OnDialProgress(int line, platform::WPARAM wParam, platform::LPARAM lParam)
{
    if (!m_pActiveProvider)
        return;
    m_pActiveProvider->ShowDialStatus(
        line, wParam, lParam, [this](const std::string& text) { SetControlText(IDC_INFOFELD, text); },
        [this](const std::string& text) { SetControlText(IDC_STATUS, text); });
}

void CVorlando2xDlg::SetRecommendationEnabled(bool enable)
{
    ShowControl(IDC_RECOMMEND, enable && !m_panelOpen);
    for (int id : {IDC_REC_CANCEL, IDC_REC_SEND, IDC_REC_PREVIEW})
        EnableControl(id, enable);
    repaint();
}


void CVorlando2xDlg::SettleCrashedConnection()
{
    if (!m_pActiveProvider ||
        m_pActiveProvider->SettleCheckpoint() != CActiveProvider::CheckpointSettlement::TakenOver)
        return;
    // As after a connect of this window's own.
    m_onlineDisplay.State().userHangUp = 0;
    TakeConnectedMutex();
    EnableControl(IDC_CONNECT, false);
    SetControlText(IDC_HANGUP, "&Trennen");
    EnableControl(IDC_HANGUP, true);
    EnableControl(IDC_QUIT, true);
    ShowControl(IDC_PROVIDERTEST, false);
    ShowControl(IDC_NOT_CURRENT, false);
    SetControlText(IDC_INFOFELD, "");
    if (CTarif* live = m_pActiveProvider->GetActiveConnection().GetTarif()) {
        SetControlText(IDC_CONNECTION_GROUP, ConnectionCaption(live->GetName()));
        ShowOnlineDisplay(true);
    }
    SetRecommendationEnabled(true);
}

// Connect -----------------------------------------------------------------

void CVorlando2xDlg::OnVerbinden()
{
    if (!m_pActiveProvider)
        return;
    const size_t heldBefore = m_heldRemoteCommands.size();
    m_askingBeforeDial = true;
    OfferChannelBundlingTip();
    m_askingBeforeDial = false;
    // While the question was open the program's end may have come, or a
    // caller's command, which ends what runs: either takes the place of
    // this connect before it dials.
    if (m_ended || !m_pActiveProvider) {
        m_heldRemoteCommands.clear();
        return;
    }
    if (m_heldRemoteCommands.size() > heldBefore) {
        RunHeldRemoteCommands();
        return;
    }
    for (int id : {IDC_PROVIDERLIST, IDC_EDIT_LOGIN, IDC_CONNECT, IDC_OPTIONS, IDC_COSTS, IDC_QUIT, IDC_QUICKTEST})
        EnableControl(id, false);
    // While dialing the hang-up button cancels the dial.
    EnableControl(IDC_HANGUP, true);
    SetControlText(IDC_HANGUP, "&Abbrechen");
    ShowControl(IDC_PROVIDERTEST, false);
    ShowControl(IDC_NOT_CURRENT, false);
    SetControlText(IDC_INFOFELD, "");
    repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);

    m_onlineDisplay.State().userHangUp = 0;
    ArmPostConnectPage();
    SetRecommendationEnabled(false);
    GuardLineAtProcessEnd();
    m_pActiveProvider->SetCommandLineEntry(m_commandLine.btx ? m_commandLine.rasEntry : std::string());

    m_dialing = true;
    const bool dialed = m_pActiveProvider->Connect();
    m_dialing = false;
    // The dial pumps messages: the window may have been ended meanwhile.
    if (!m_pActiveProvider) {
        m_heldRemoteCommands.clear();
        QApplication::restoreOverrideCursor();
        return;
    }
    CTarif* tarif = m_pActiveProvider->GetCurrentTarif();
    const std::string name = tarif ? tarif->GetName() : std::string();
    const bool commandLineMode = m_commandLine.connect || m_commandLine.btx;
    if (!dialed || !IsConnected()) {
        EnableControl(IDC_CONNECT, true);
        SetControlText(IDC_HANGUP, "&Trennen");
        EnableControl(IDC_HANGUP, false);
        EnableControl(IDC_QUIT, true);
        m_onlineDisplay.ShowProviderTestState();
        if (!dialed) {
            m_statusResult = "ERROR";
            m_onlineDisplay.ShowProviderTestState();
            SetControlText(IDC_STATUS, "");
            if (tarif)
                m_statusText = "Fehler beim Verbindungsaufbau zu " + name + ".";
        } else if (m_onlineDisplay.State().userHangUp) {
            // The line was up and the user hung it up, or ended the
            // program, while the work after the connect ran: the status
            // lines are that end's. No dial was cut short.
        } else {
            m_statusResult = "ERROR";
            if (tarif)
                m_statusText = "Verbindung zu " + name + " wurde abgebrochen.";
        }
    } else {
        m_settings.SetLastVorlandoSession();
        TakeConnectedMutex();
        traywindow::UpdateTrayIcon(m_tray.get(), true, TrayIcons());
        SetControlText(IDC_HANGUP, "&Trennen");
        EnableControl(IDC_HANGUP, true);
        EnableControl(IDC_QUIT, true);
        SetControlText(IDC_INFOFELD, "");
        if (CTarif* live = m_pActiveProvider->GetActiveConnection().GetTarif()) {
            SetControlText(IDC_CONNECTION_GROUP, ConnectionCaption(live->GetName()));
            live->SetExpiredNoticeShown(false);
            ShowOnlineDisplay(true);
        }
        m_statusResult = "OK";
        m_statusText = "Verbindung zu " + name + " hergestellt.";
        if (commandLineMode) {
            CUT_RAS& ras = m_pActiveProvider->GetActiveConnection();
            CONNECTION_DATA data = {};
            if (ras.EnumConnections() == 0 && ras.GetConnectionCount() > 0 && ras.GetConnectionData(&data, 0) == 0)
                m_statusText += "\n" + std::string(data.szEntryName);
        }
    }

    EnableControl(IDC_OPTIONS, true);
    EnableControl(IDC_COSTS, true);
    EnableControl(IDC_PROVIDERLIST, true);
    QApplication::restoreOverrideCursor();
    ShowTarifInfo();
    repaint();
    PostMessage(WM_REFRESHLISTCTRL, 0, 0);
    if (commandLineMode)
        WriteStatusFile();
    SetRecommendationEnabled(true);
    RunHeldRemoteCommands();
}

// Hang-up -----------------------------------------------------------------

void CVorlando2xDlg::OnTrennen()
{
    if (!m_pActiveProvider)
        return;
    bool hungUpHere = false;
    if (!IsConnected() && !m_pActiveProvider->IsConnectionLost()) {
        // A dial runs: cancel it.
        m_pActiveProvider->CancelDial();
        EnableControl(IDC_HANGUP, false);
        EnableControl(IDC_CONNECT, true);
        SetControlText(IDC_HANGUP, "&Trennen");
        EnableControl(IDC_QUIT, true);
        TraceMessage("OnTrennen[2]::SetRecommendationEnabled(true)");
        SetRecommendationEnabled(true);
    } else {
        // A clock correction bills the connection: hanging up now would
        // write its records from half-corrected times.
        if (m_pActiveProvider->IsPulseBillingHeld())
            return;
        m_onlineDisplay.State().userHangUp = 1;
        traywindow::ShowDisconnectedTray(m_tray.get(), this);
        SetControlText(IDC_STATUS, "Trenne Verbindung ...");
        TraceMessage("Trenne Verbindung");
        if (platform::GetOsVersion().major >= 5)
            m_pActiveProvider->CancelDial();
        AbortBannerDownload();
        // The hang-up may wait a moment for the end report, serving the
        // window meanwhile: no second hang-up from the button, and a
        // caller's command waits for the end of this one.
        EnableControl(IDC_HANGUP, false);
        const bool endedBefore = m_ended;
        m_hangingUp = true;
        const bool hungUp = m_pActiveProvider->HangUp();
        m_hangingUp = false;
        if (!hungUp) {
            // The line is still up and billed (the controller said so):
            // the window stays connected, the user may try again, and a
            // caller that asked for the hang-up learns that it failed.
            EnableControl(IDC_HANGUP, true);
            SetControlText(IDC_STATUS, "");
            m_statusResult = "ERROR";
            m_statusText = OneLine(m_pActiveProvider->GetHangUpFailure());
            TraceMessage("%s", m_statusText.c_str());
            RunHeldRemoteCommands();
            return;
        }
        // The program's end came meanwhile and has reset the window itself.
        if (m_ended && !endedBefore)
            return;
        platform::clock::Sleep(1000);
        TraceMessage("AfterHangup");
        EnableControl(IDC_CONNECT, true);
        EnableControl(IDC_HANGUP, false);
        EnableControl(IDC_QUIT, true);
        m_pActiveProvider->SetConnectionLost(false);
        SetRecommendationEnabled(true);
        TraceMessage("OnTrennen[1]::SetRecommendationEnabled(true)");
        hungUpHere = true;
    }

    m_settings.SetLastVorlandoSession();
    traywindow::UpdateTrayIcon(m_tray.get(), false, TrayIcons());
    ReleaseConnectedMutex();
    m_onlineDisplay.ShowProviderTestState();
    SetControlText(IDC_STATUS, "");
    ShowOnlineDisplay(false);
    ShowTarifInfo();
    repaint();
    PostMessage(WM_REFRESHLISTCTRL, 0, 0);
    m_statusResult = "OK";
    m_statusText = "Verbindung wurde getrennt.";
    StopTrafficThreads();
    m_onlineDisplay.UpdateTarifValidity();
    TraceMessage("%s", m_statusText.c_str());
    if (hungUpHere)
        RunHeldRemoteCommands();
}

// Quit ----------------------------------------------------------------------

void CVorlando2xDlg::OnCancel()
{
    StoreWatchedLists();
    if (!m_pActiveProvider || m_pActiveProvider->IsPulseBillingHeld())
        return;
    if (IsConnected()) {
        KelpoStrings& strings = m_settings.GetStrings();
        const int answer = platform::MessageBox(this, strings.GetString(kQuitQuestion), strings.GetString(kBoxCaption),
                                                platform::MB_YESNO | platform::MB_ICONQUESTION);
        if (answer != platform::IDYES)
            return;
    }
    // The tray's "Beenden" can come while a dialog of the window is open:
    // the window's loop ends only once that dialog's loop has, and a
    // dialog hidden with the window would keep the program running for
    // ever without a sign.
    CloseChildDialogs();
    QuitAndHangUp();
    SetTimer(mainwnd::TIMER_END_SWEEP, mainwnd::kEndSweepMs);
}

void CVorlando2xDlg::OnCancelWithoutDisconnect()
{
    CloseChildDialogs();
    if (m_quitWithoutQuestionDone)
        return;
    m_quitWithoutQuestionDone = true;
    if (!m_initialised && !m_inInit) {
        // Asked to end while the start still shows its boxes: the window is
        // not set up yet, and none of it runs now. Boxes still to come go
        // as this one went.
        TraceMessage("CVorlando2xDlg::OnCancelWithoutDisconnect vor dem Programmstart");
        EndDialog(platform::IDCANCEL);
        SetTimer(mainwnd::TIMER_END_SWEEP, mainwnd::kEndSweepMs);
        return;
    }
    TraceMessage("before CVorlando2xDlg::OnCancelWithoutDisconnect");
    StoreWatchedLists();
    QuitAndHangUp();
    // The request may come inside a dialog's loop, and the code after that
    // dialog may open the next one: the window's loop can only end once
    // every loop inside it has.
    SetTimer(mainwnd::TIMER_END_SWEEP, mainwnd::kEndSweepMs);
    TraceMessage("after CVorlando2xDlg::OnCancelWithoutDisconnect");
}

void CVorlando2xDlg::HangUpWithoutDisplay()
{
    if (m_quitWithoutQuestionDone)
        return;
    m_quitWithoutQuestionDone = true;
    TraceMessage("Programmende ohne Anzeige");
    // Whatever runs from here must not look at the display again: that
    // would end the process a second time, in the middle of the hang-up.
    // Only the line and its bill: the libraries of everything else may have
    // ended already.
    platform::LeaveWindowSystem();
    m_onlineDisplay.State().userHangUp = 1;
    if (m_pActiveProvider) {
        m_pActiveProvider->CancelDial();
        if (IsConnected() || m_pActiveProvider->GetActiveConnection().GetRasConnHandle())
            m_pActiveProvider->HangUpAtExit();
    }
    // The rest of the process's end would take down, beside threads still
    // running, what they use.
    std::fflush(nullptr);
    ::_exit(1);
}

void CVorlando2xDlg::QuitAndHangUp()
{
    ReleaseConnectedMutex();
    m_onlineDisplay.State().userHangUp = 1;
    if (m_pActiveProvider) {
        m_pActiveProvider->CancelDial();
        // Only a line of ours is hung up: a controller whose start-up check
        // failed has none, and its dialing class may not even be bound.
        if (IsConnected() || m_pActiveProvider->GetActiveConnection().GetRasConnHandle())
            m_pActiveProvider->HangUp();
    }
    // The connection report of the hang-up has gone out; a transfer still
    // waiting below a nested loop (the start page, a download) must not
    // hold the end.
    platform::EndTransfers();
    EndDialog(platform::IDCANCEL);
    SetControlText(IDC_INFOFELD, "");
    SetControlText(IDC_STATUS, "");
    SetControlText(IDC_CONNECTION_GROUP, "Aktuelle Verbindung");
    ShowOnlineDisplay(false);
    ShowTarifInfo();
    repaint();
    PostMessage(WM_REFRESHLISTCTRL, 0, 0);

    if ((m_commandLine.connect || m_commandLine.btx) && !m_commandLine.exit) {
        m_statusResult = "ERROR";
        m_statusText = "User hat den Vorlando beendet.";
        WriteStatusFile();
    } else {
        m_statusResult = "OK";
        m_statusText = "Vorlando ist beendet.";
    }
}

// Remote commands -----------------------------------------------------------

// Obeyed inside the message pump of a running dial, a command would hang up
// and dial nested in that dial, find its line still there and end offline.
// Each command begins by ending what runs, so it cancels the dial and waits
// for the dial's end.
//
// A download window's transfer serves the events too: a dial begun there
// would run under the download, and whatever called the download (the speed
// test) would go on on the new line and hang it up. A hang-up or a quit
// still comes through: it ends the download.
void CVorlando2xDlg::OnRemoteCommand(platform::UINT msg)
{
    if (!m_initialised) {
        TraceMessage("Fernbefehl %x wartet auf das Ende des Programmstarts", msg);
        m_heldRemoteCommands.push_back(msg);
        return;
    }
    if (m_bundlingTipsOpen > 0) {
        TraceMessage("Fernbefehl %x wartet auf die Antwort zur Kanalbündelung", msg);
        m_heldRemoteCommands.push_back(msg);
        return;
    }
    if (m_dialing) {
        TraceMessage("Fernbefehl %x wartet auf das Ende der Einwahl", msg);
        if (m_pActiveProvider)
            m_pActiveProvider->CancelDial();
        m_heldRemoteCommands.push_back(msg);
        return;
    }
    if (m_hangingUp) {
        TraceMessage("Fernbefehl %x wartet auf das Ende der Trennung", msg);
        m_heldRemoteCommands.push_back(msg);
        return;
    }
    if (m_downloadWindows > 0 && (msg == WM_REMOTE_RECONNECT || msg == WM_REMOTE_DIALENTRY)) {
        TraceMessage("Fernbefehl %x wartet auf das Ende des Downloads", msg);
        m_heldRemoteCommands.push_back(msg);
        return;
    }
    switch (msg) {
    case WM_REMOTE_RECONNECT:
        OnRemoteReconnect();
        break;
    case WM_REMOTE_DIALENTRY:
        OnRemoteDialEntry();
        break;
    case WM_REMOTE_HANGUP:
        OnRemoteHangup();
        break;
    case WM_REMOTE_QUIT:
        OnRemoteQuit();
        break;
    default:
        break;
    }
}

void CVorlando2xDlg::RunHeldRemoteCommands()
{
    if (m_heldRemoteCommands.empty())
        return;
    std::vector<platform::UINT> held;
    held.swap(m_heldRemoteCommands);
    if (m_ended)
        return;
    if (!IsConnected())
        WaitForEndedLines();
    // From the window's own loop, after this dial has returned.
    for (platform::UINT msg : held)
        PostMessage(msg, kRemoteWParam, kRemoteLParam);
}

// A dial that was cancelled or failed has hung its line up, but the line is
// listed a moment longer; a connect made now would take it for another
// program's connection.
void CVorlando2xDlg::WaitForEndedLines()
{
    CUT_RAS& ras = m_pActiveProvider->GetActiveConnection();
    const uint64_t end = platform::clock::TickCount64() + kEndedLineWaitMs;
    while (platform::clock::TickCount64() < end) {
        if (ras.EnumConnections() != 0)
            return;
        bool ending = false;
        const DWORD count = ras.GetConnectionCount();
        for (DWORD index = 0; index < count && !ending; ++index) {
            CONNECTION_DATA data = {};
            if (ras.GetConnectionData(&data, index) == 0 && data.hRasConn && ras.IsConnected(data.hRasConn) != 1)
                ending = true;
        }
        if (!ending)
            return;
        platform::clock::Sleep(100);
    }
}

void CVorlando2xDlg::OnRemoteReconnect()
{
    OnTrennen();
    m_commandLine.connect = true;
    m_commandLine.btx = false;
    RefreshProviderList(0, 1);
    const std::string automatic = m_settings.GetAutomatic();
    if (automatic == "2" || (automatic == "1" && !m_commandLine.minimized))
        OnVerbinden();
}

void CVorlando2xDlg::OnRemoteDialEntry()
{
    OnTrennen();
    // Only an entry a second start named in the file is dialed: without
    // the file there is nothing this command may dial.
    const std::optional<std::string> entry = TakeRasNameFile();
    if (!entry || entry->empty()) {
        TraceMessage("rasname.etc fehlt: keine Einwahl");
        return;
    }
    m_commandLine.rasEntry = *entry;
    m_commandLine.btx = true;
    RefreshProviderList(0, 1);
    OnVerbinden();
}

void CVorlando2xDlg::OnRemoteHangup()
{
    OnTrennen();
    m_commandLine.btx = false;
    m_commandLine.connect = false;
    WriteStatusFile();
}

void CVorlando2xDlg::OnRemoteQuit()
{
    m_commandLine.exit = true;
    OnCancel();
    WriteStatusFile();
}

// The time check ------------------------------------------------------------

void CVorlando2xDlg::CheckStartTimes()
{
    if (m_pActiveProvider)
        m_pActiveProvider->CheckStartTimes();
}

void CVorlando2xDlg::OnTimeServerResult(platform::WPARAM result, platform::LPARAM text)
{
    double offset = 0;
    if (text) {
        const char* digits = reinterpret_cast<const char*>(text);
        std::from_chars(digits, digits + std::strlen(digits), offset);
    }
    if (result == 1038)
        RefreshProviderList(0, 1);
    if (m_pActiveProvider)
        m_pActiveProvider->SetTimeCheckResult(static_cast<int>(result), offset);
}
