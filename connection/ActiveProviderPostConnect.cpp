#include "connection/ActiveProvider.h"

#include <algorithm>
#include <cmath>

#include "connection/ConnectionReport.h"
#include "connection/MainWindowIds.h"
#include "foundation/Settings.h"
#include "foundation/StructuredException.h"
#include "foundation/Trace.h"
#include "online/Recommendation.h"
#include "online/ServerInfo.h"
#include "online/ServingProgress.h"
#include "online/TarifUpdate.h"
#include "online/TimeServerThread.h"
#include "online/TransferExceptions.h"
#include "online/XaldoInternetSession.h"
#include "platform/Clock.h"
#include "platform/Internet.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"

namespace {

constexpr uint32_t kConnectivityTimeoutMs = 10000;
constexpr int kConnectivityRounds = 60;
constexpr int kClockChangeRounds = 120;
constexpr uint32_t kTimeServerStopMs = 5000;
constexpr uint64_t kTimeCheckWaitMs = 30000;
constexpr int kTarifTipTitleString = 5663;
constexpr int64_t kStartCheckDelayMs = mainwnd::kStartCheckMs;

std::string Trimmed(const std::string& text)
{
    return std::string(platform::TrimBlanks(text));
}

}  // namespace

void CActiveProvider::DialSuccessfullyComplete()
{
    if (!m_pParentWnd)
        return;
    m_connectPending = 0;
    // The work below keeps the window's own connect going for a while: the
    // tray shows the line, and can end it, from now on.
    if (m_trayIconUpdate)
        m_trayIconUpdate();
    // The flag speaks of a message file this connection fetched. One of an
    // earlier connection would bring its daily tip again, modal, as soon as
    // a failed start report opens the post-connect page, and hold the whole
    // work (and the cost display) until the user closes it.
    m_messageFileUpdated = false;
    if (GetConnectionState(-1) != 1) {
        TraceMessage("Nicht verbunden");
        return;
    }
    CTarif* tarif = m_pCurrentTarif;
    // While idle the prices are worked out again only once in ten minutes,
    // at whatever second that timer falls on: a line that comes up just
    // after a rule changed the price would start at the old one. The
    // ranking stays as the user saw it, so that the refresh after the
    // connect still finds the tariff fallen back and offers a cheaper one.
    if (m_pTarifModul && tarif)
        m_pTarifModul->UpdatePrices(*tarif);
    m_connection.ResetLines();
    m_connection.SetPrice(tarif ? tarif->GetPrice() : 0);
    const LineMoment connected = LineMoment::Now();
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (!m_connection.GetDialSuccess(line))
            continue;
        m_connection.SetCost(line, tarif ? tarif->GetDialInFee() : 0);
        m_connection.SetBillingStart(line, connected);
    }
    m_connection.SetTarif(tarif);
    if (m_pReport)
        m_pReport->AddRate();
    m_connection.SetSegmentPulse(m_connection.GetPulseSeconds());
    StartConnectionTimers();
    // From now on a dialer that is killed leaves what its next start bills.
    SaveCheckpoint();

    if (m_pTarifModul && tarif) {
        m_pTarifModul->CountCall(tarif);
        m_pTarifModul->BeginConnection(tarif);
    }

    if (!m_postConnectWork) {
        m_pParentWnd->SetTimer(mainwnd::kTimerHideToTray, mainwnd::kHideToTrayAfterConnectMs);
        return;
    }
    m_holdPulseBilling = 1;
    m_clockChanged = 0;
    TraceMessage("before CreateTimeServerThread");
    if (!CreateTimeServerThread()) {
        m_timeCheckResult = mainwnd::kTimeCheckFailed;
        m_timeOffset = 0;
        if (m_pReport)
            m_pReport->SetNtpSync(0);
    }
    TraceMessage("before wait TimeServerThread");
    // Four attempts of about four seconds each make the check's longest
    // run; a result that never reaches the window must not hold the line's
    // work for ever.
    const uint64_t giveUp = platform::clock::TickCount64() + kTimeCheckWaitMs;
    while (m_timeCheckResult == 0 && GetConnectionState(-1) == 1) {
        if (platform::clock::TickCount64() > giveUp) {
            m_timeCheckResult = mainwnd::kTimeCheckFailed;
            m_timeOffset = 0;
            break;
        }
        PumpMessages();
        platform::clock::Sleep(100);
        if (PostConnectWorkCut()) {
            StopTimeServerThread();
            BillPendingPulses();
            return;
        }
    }
    StopTimeServerThread();
    if (GetConnectionState(-1) != 1 || PostConnectWorkCut()) {
        BillPendingPulses();
        return;
    }
    for (int round = 0; round < kClockChangeRounds && m_clockChanged == 0 && GetConnectionState(-1) == 1 &&
                        m_timeCheckResult == mainwnd::kTimeCheckSynchronised && !PostConnectWorkCut();
         ++round) {
        PumpMessages();
        platform::clock::Sleep(100);
    }

    TraceMessage("success ntp");
    // The time online by the count, and the start as the corrected clock
    // reads it: across a change of summer time neither is a difference of
    // wall times.
    const int secondsOnline = static_cast<int>((platform::clock::MonotonicMs() - connected.tick) / 1000);
    ApplyTimeOffset(secondsOnline, connected.OnClockSetBy(m_timeOffset));
    ArmStartCheck();

    const bool stopped = GuardedOperation("CheckConnection", false, [this] {
        TraceMessage("before checkConnection");
        for (int round = 0; round < kConnectivityRounds && !CheckConnection() && GetConnectionState(-1) == 1;
             ++round) {
            PumpMessages();
            platform::clock::Sleep(1000);
            if (PostConnectWorkCut())
                return true;
        }
        TraceMessage("after checkConnection");
        return false;
    });
    if (stopped) {
        BillPendingPulses();
        return;
    }

    TraceMessage("before SkipFirstPage");
    if (tarif && tarif->GetSkipFirstPage()) {
        TraceMessage("before CatchFirstPage");
        CatchFirstPage();
        TraceMessage("after CatchFirstPage");
    }
    TraceMessage("after SkipFirstPage");

    int reportCode = 0;
    TraceMessage("before reportData: %p", static_cast<void*>(m_pReport));
    if (m_pReport) {
        try {
            for (int line = 0; line < LineBilling::kLines; ++line) {
                m_pReport->ReportDataConnectionEnd(line);
                if (m_connection.GetDialSuccess(line))
                    m_pReport->ReportDataConnectionStart(line);
            }
        } catch (const CHttpTransferException& e) {
            reportCode = e.GetError();
        }
    }
    TraceMessage("after reportData");
    if (reportCode > 0)
        SendToMainWindow(mainwnd::WM_SHOW_BANNER, static_cast<platform::WPARAM>(reportCode), 0);

    BillPendingPulses();
    m_timeCheckResult = 0;
    if (PostConnectWorkCut())
        return;
    TraceMessage("before DialSuccessfullyCompleteNext");
    DialSuccessfullyCompleteNext(reportCode);
    TraceMessage("after DialSuccessfullyCompleteNext");
}

bool CActiveProvider::PostConnectWorkCut() const
{
    // A connect that came meanwhile sets the pending flag; a remote command
    // held until the dial ends cancels it. Either ends this line: its work
    // would only keep the command waiting (the connectivity test alone can
    // take a minute).
    return m_connectPending != 0 || m_cancelRequested;
}

void CActiveProvider::ApplyTimeOffset(int secondsOnline, const LineMoment& correctedStart)
{
    if (std::fabs(m_timeOffset) > 0.001 && m_timeCheckResult == mainwnd::kTimeCheckSynchronised && m_clockChanged) {
        m_pendingPulses = 0;
        CTarif* tarif = m_connection.GetTarif();
        m_connection.SetPrice(tarif ? tarif->GetPrice() : 0);
        for (int line = 0; line < LineBilling::kLines; ++line) {
            if (!m_connection.GetDialSuccess(line))
                continue;
            m_connection.RecalculateCost(line, secondsOnline);
            m_connection.SetAdjustedBillingStart(line, correctedStart);
        }
        if (m_pReport)
            m_pReport->UpdateFirstRate();
        if (m_pTarifModul && tarif)
            m_pTarifModul->BeginConnection(tarif);
        COleDateTime start = correctedStart.local;
        SendToMainWindow(mainwnd::WM_CONNECTION_TIME_SHIFTED, 0, reinterpret_cast<platform::LPARAM>(&start));
    }
    m_timeOffset = 0;
}

bool CActiveProvider::CreateTimeServerThread()
{
    TraceMessage("before CreateTimeServerThread");
    if (!m_pSettings || !m_pParentWnd)
        return false;
    auto thread = std::make_shared<CTimeServerThread>(m_pParentWnd->GetSafeHwnd(), m_pSettings->GetProgramFolder(),
                                                      m_pSettings->GetDataFolderFilePath("timeserver.cfg"));
    if (!thread->CreateThread(true))
        return false;
    thread->SetThreadPriority(platform::THREAD_PRIORITY_BELOW_NORMAL);
    m_pTimeServerThread = thread;
    thread->ResumeThread();
    TraceMessage("after CreateTimeServerThread");
    return true;
}

void CActiveProvider::StopTimeServerThread()
{
    if (!m_pTimeServerThread)
        return;
    // A thread that will not end is left to finish on its own; its result
    // is no longer taken (SetTimeCheckResult looks for a running check).
    m_pTimeServerThread->Stop(kTimeServerStopMs);
    m_pTimeServerThread.reset();
}

void CActiveProvider::SetTimeCheckResult(int result, double offsetSeconds)
{
    if (!m_pTimeServerThread)
        return;
    m_timeCheckResult = result;
    m_timeOffset = offsetSeconds;
    if (m_pReport)
        m_pReport->SetNtpSync(result == mainwnd::kTimeCheckSynchronised || result == mainwnd::kTimeCheckRight ? 1 : 0);
}

bool CActiveProvider::CheckConnection()
{
    if (GetConnectionState(-1) != 1)
        return false;
    // A distribution without the maker's host has nothing to test against.
    const std::string url = m_pSettings ? m_pSettings->GetConfig().GetConnectCheckUrl() : std::string();
    return url.empty() || platform::InternetCanConnect(url, kConnectivityTimeoutMs);
}

void CActiveProvider::CatchFirstPage()
{
    const std::string url = m_pSettings ? m_pSettings->GetConfig().GetFirstPageUrl() : std::string();
    if (url.empty())
        return;
    CXaldoInternetSession session("Microsoft Internet Browser");
    session.SetTimeouts(5000);
    std::string error;
    auto file = session.OpenURL(url, CXaldoInternetSession::kFlagReload, error);
    if (!file) {
        TraceMessage("CatchFirstPage: Abbruch wegen exception: %s", error.c_str());
        return;
    }
    TraceMessage("CatchFirstPage wird ausgeführt");
    char block[256];
    while (file->Read(block, sizeof block) == static_cast<int64_t>(sizeof block))
        PumpMessages();
    file->Close();
}

void CActiveProvider::CheckPriceRise(double oldPrice)
{
    CTarif* tarif = m_connection.GetTarif();
    if (tarif && tarif->GetPrice() - oldPrice > 0.0001)
        SendToMainWindow(mainwnd::WM_PRICE_ROSE, mainwnd::kPriceRose, 0);
}

void CActiveProvider::ShowTip(const std::string& text, const std::string& title)
{
    const std::string tip = Trimmed(text);
    if (!tip.empty() && m_tipWindow)
        m_tipWindow(title, tip);
}

void CActiveProvider::DialSuccessfullyCompleteNext(int reportCode)
{
    m_messageFileUpdated = false;
    m_postConnectDone = 0;
    if (GetConnectionState(-1) == 1) {
        TraceMessage("before PeekAndPumpLoop");
        PeekAndPumpLoop();
        TraceMessage("after PeekAndPumpLoop");
        TraceMessage("before GetConnectionState");
    }
    if (GetConnectionState(-1) != 1 || PostConnectWorkCut()) {
        m_postConnectDone = 1;
        return;
    }
    TraceMessage("after GetConnectionState");

    SendQueuedRecommendations(m_pSettings);

    TraceMessage("before UpdateNecessary");
    CServerInfo serverInfo(m_pSettings);
    const bool messageFileDue = serverInfo.UpdateNecessary();
    if (messageFileDue) {
        TraceMessage("before msg.xml");
        // No window waits for it, but the main window's events are served
        // meanwhile, as between the steps here: a caller's dial is held
        // for the dial's end, and a hang-up or a quit ends the transfer.
        ServingProgress serving(&m_onlineHost);
        if (serverInfo.UpdateServerInfo(&m_onlineHost, true, true, &serving))
            m_messageFileUpdated = true;
        TraceMessage("after msg.xml");
    }
    TraceMessage("after UpdateNecessary");

    PeekAndPumpLoop();
    if (GetConnectionState(-1) != 1 || m_temporaryConnection || PostConnectWorkCut()) {
        m_postConnectDone = 1;
        return;
    }

    int transferError = 0;
    CTarifUpdate update(&m_onlineHost);
    const double oldPrice = m_connection.GetTarif() ? m_connection.GetTarif()->GetPrice() : 0;
    bool newTarifData = false;
    if (m_skipPostConnectTasks) {
        m_skipPostConnectTasks = false;
    } else {
        const int providerTest = m_pSettings->GetProviderCheck();
        if (providerTest == 1 || (providerTest == 2 && messageFileDue)) {
            try {
                if (RunProviderTest(update, m_connection.GetTarif())) {
                    newTarifData = true;
                } else {
                    SendToMainWindow(mainwnd::WM_REFRESHLISTCTRL, 0, 1);
                    CheckPriceRise(oldPrice);
                }
            } catch (const CHttpTransferException& e) {
                transferError = e.GetError();
            }
        } else {
            TraceMessage("before tarif.xml");
            try {
                if (update.IsCheckDue() && update.CheckAndDownload(nullptr))
                    newTarifData = true;
            } catch (const CHttpTransferException& e) {
                // The download window has already warned of the old tariff
                // data when the transfer failed; a second, identical box
                // right after it only makes the user click twice.
                transferError = e.GetError();
            }
            TraceMessage("after tarif.xml");
        }
    }

    if (GetConnectionState(-1) == 1) {
        if (newTarifData) {
            ShowTip(m_pSettings->GetTarifUpdateTip(), m_pSettings->GetStrings().GetString(kTarifTipTitleString));
            SendToMainWindow(mainwnd::WM_REFRESHLISTCTRL, 0, 1);
            CheckPriceRise(oldPrice);
        }
        m_pParentWnd->SetTimer(mainwnd::kTimerUpdaterStart, mainwnd::kUpdaterStartMs);
        SendToMainWindow(mainwnd::WM_INIT_BANNER_DOWNLOAD, mainwnd::kInitBannerDownload, 0);
        if (GetConnectionState(-1) == 1 && m_pSettings->GetPOP3() != "0" &&
            m_pSettings->GetConfig().GetPopEnabled() != 0) {
            SendToMainWindow(mainwnd::WM_DIALSTATUS_LINE0, mainwnd::kStatusPop3Request, 0);
            CheckMail();
            m_pParentWnd->SetTimer(mainwnd::kTimerMailCheck, mainwnd::kMailCheckMs);
        }
        if (!m_afterDllStart || transferError != 0) {
            if (reportCode == 0)
                m_pParentWnd->SetTimer(static_cast<platform::UINT_PTR>(transferError + 1), mainwnd::kPostConnectPageMs);
        } else if (m_messageFileUpdated) {
            ShowTip(m_pSettings->GetDailyTip(), std::string());
        }
        if (GetConnectionState(-1) == 1) {
            ShowSingleChannelWarning();
            m_pParentWnd->SetTimer(mainwnd::kTimerHideToTray, mainwnd::kHideToTrayAfterConnectMs);
        }
    }
    m_postConnectDone = 1;
}

void CActiveProvider::ArmStartCheck()
{
    if (!m_pParentWnd)
        return;
    m_startCheckAsked = platform::clock::MonotonicMs();
    m_pParentWnd->KillTimer(mainwnd::kTimerStartCheck);
    m_pParentWnd->SetTimer(mainwnd::kTimerStartCheck, mainwnd::kStartCheckMs);
}

void CActiveProvider::CheckStartTimes()
{
    if (GetConnectionState(-1) != 1)
        return;
    HoldPulseBilling();
    // The line's start is checked against the moment the check was asked
    // for, five seconds before it is due. A thread busy with transfers
    // serves the timer late, and "five seconds ago" would then be minutes
    // after a start that has not drifted at all: the report would move it
    // there and the line would lose those minutes from its record.
    int64_t sinceAsked = kStartCheckDelayMs;
    if (m_startCheckAsked)
        sinceAsked = std::max<int64_t>(platform::clock::MonotonicMs() - *m_startCheckAsked, 0);
    m_startCheckAsked.reset();
    // By the clock, not by the wall clock's arithmetic: just after summer
    // time ends, 02:00:03 less five seconds is 02:59:58.
    const LineMoment time = LineMoment::Ago(sinceAsked);
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (!m_connection.GetDialSuccess(line))
            continue;
        if (m_connection.AdjustTimes(line, time) != 0) {
            m_connection.RecalculateCost(line, static_cast<int>(sinceAsked / 1000));
            if (m_pReport)
                m_pReport->RecalculateLine(line);
        }
    }
    BillPendingPulses();
}

void CActiveProvider::OnTimeChanged(const COleDateTimeSpan& span)
{
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (m_connection.GetDialSuccess(line) && m_connection.IsConnected(line) == 1)
            m_connection.ShiftTimes(line, span);
    }
}

CPop& CActiveProvider::GetPop()
{
    if (!m_pop)
        m_pop = std::make_unique<CPop>(m_pSettings, m_pParentWnd);
    return *m_pop;
}

void CActiveProvider::CheckMail()
{
    if (m_pSettings)
        GetPop().StartCheck();
}

void CActiveProvider::OpenWebMail()
{
    if (m_pSettings)
        GetPop().OpenWebMail();
}

void CActiveProvider::AnswerCertificateCheck(platform::LPARAM record)
{
    if (m_pop)
        m_pop->AnswerCertificate(record);
}

bool CActiveProvider::RunProviderTest(CTarifUpdate& update, const CTarif* tarif)
{
    struct TitleBack {
        CActiveProvider& owner;
        ~TitleBack()
        {
            if (owner.m_pParentWnd && owner.m_pSettings)
                owner.m_pParentWnd->SetWindowText(owner.m_pSettings->GetConfig().GetAppTitle());
        }
    } titleBack{*this};
    return update.RunProviderTest(tarif);
}

void CActiveProvider::OnlineHostView::SetMainWindowText(const std::string& text)
{
    if (m_owner.m_pParentWnd)
        m_owner.m_pParentWnd->SetWindowText(text);
}
