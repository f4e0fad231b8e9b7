// The start of the cost clock after a dial, the hang-up and the cost records.
#include <array>

#include "connection/ActiveProvider.h"
#include "connection/ConnectionReport.h"
#include "connection/MainWindowIds.h"
#include "connection/RasEntryOperations.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Messages.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"

namespace {

// A hang-up that answers this had nothing left to hang up.
constexpr int kNothingToHangUp = 95;
// How often the wait for the end reports looks whether they are through.
constexpr uint32_t kEndReportPollMs = 10;

}  // namespace

bool CActiveProvider::HangUp()
{
    // Asked again while a hang-up waits for its end reports (the program is
    // ending): the line goes now, and the first call finds it done.
    if (m_hangUpAsked)
        return FinishHangUp();
    m_connectPending = 0;
    m_hangUpFailure.clear();
    if (m_pParentWnd)
        m_pParentWnd->KillTimer(mainwnd::kTimerStartCheck);
    m_startCheckAsked.reset();
    HoldPulseBilling();
    // The line is billed to the moment the hang-up was asked for, which is
    // what the display showed and what the report says: the hang-up's own
    // waits and the entry's restore can take seconds on a slow machine and
    // must not start another interval, nor use up free minutes.
    const LineMoment asked = LineMoment::Now();

    const std::array<bool, LineBilling::kLines> reported = EndReports(asked, GetConnectionState(-1) == 1);
    m_hangUpAsked = asked;
    WaitForEndReports(reported);
    // A hang-up asked for meanwhile has done the rest.
    if (!m_hangUpAsked)
        return m_hangUpTook;
    return FinishHangUp();
}

bool CActiveProvider::HangUpAtExit()
{
    TraceMessage("HangUp am Programmende");
    m_endingProcess = true;
    m_connectPending = 0;
    m_hangUpFailure.clear();
    HoldPulseBilling();
    // The display went while a hang-up waited for its end reports: the line
    // ends where the user asked, as the report already says.
    if (m_hangUpAsked)
        return FinishHangUp();
    // The end lines are kept for the next connect, as for a line that is
    // down: sending them would need what may have ended.
    const LineMoment now = LineMoment::Now();
    EndReports(now, false);
    return FinishHangUp(now);
}

std::array<bool, LineBilling::kLines> CActiveProvider::EndReports(const LineMoment& asked, bool connected)
{
    std::array<bool, LineBilling::kLines> reported{};
    if (!m_connection.GetTarif() || !m_pReport)
        return reported;
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (!m_connection.GetDialSuccess(line))
            continue;
        m_pReport->SetEndTime(line, asked.local);
        m_pReport->SendConnectionData(line, connected);
        m_pReport->ResetLine(line);
        reported[static_cast<size_t>(line)] = true;
    }
    m_pReport->Reset();
    return reported;
}

void CActiveProvider::WaitForEndReports(const std::array<bool, LineBilling::kLines>& lines)
{
    const auto underWay = [&] {
        for (int line = 0; line < LineBilling::kLines; ++line) {
            if (lines[static_cast<size_t>(line)] && m_pReport->EndReportUnderWay(line))
                return true;
        }
        return false;
    };
    // The end report goes out while the line still carries it. A server
    // that does not answer holds the hang-up only this long, and the window
    // answers meanwhile; what is not through by then stays stored for the
    // next connect.
    const uint64_t until = platform::clock::TickCount64() + kEndReportWaitMs;
    while (m_hangUpAsked && underWay() && platform::clock::TickCount64() < until) {
        PumpMessages();
        platform::MSG quit;
        if (platform::PeekMessage(&quit, platform::HWND{}, platform::WM_QUIT, platform::WM_QUIT, platform::PM_NOREMOVE))
            break;
        platform::WaitMessage(kEndReportPollMs);
    }
    if (m_hangUpAsked && underWay())
        TraceMessage("Reporting: der Endbericht ist noch unterwegs, die Verbindung wird getrennt");
}

bool CActiveProvider::FinishHangUp()
{
    const LineMoment asked = *m_hangUpAsked;
    m_hangUpAsked.reset();
    m_hangUpTook = FinishHangUp(asked);
    return m_hangUpTook;
}

bool CActiveProvider::FinishHangUp(const LineMoment& asked)
{
    const int first = m_connection.HangUp();
    const std::string number = CurrentNumber();
    if (m_osNT5) {
        RestoreOwnEntry(GetOwnEntryName(), number, true);
        platform::clock::Sleep(100);
    }

    // The second pass is the retry of a hang-up that did not take; after a
    // good one it has nothing left to do and answers 95.
    TraceMessage("before HangUp 2");
    const int second = m_connection.HangUp();
    if (second != 0) {
        TraceMessage("HangUp");
        if (m_afterDllStart)
            HangUpOwnForeignConnections();
        TraceMessage("HangUp");
    }
    TraceMessage("after HangUp");
    const bool lineStaysUp = second != 0 && second != kNothingToHangUp;

    m_rasEntryName = GetOwnEntryName();
    if (m_osNT5) {
        RestoreOwnEntry(m_rasEntryName, number, false);
        m_osNT5 = false;
    }

    if (lineStaysUp) {
        // Still up and still costing money: keep billing it and say so,
        // rather than pretend to be offline.
        TraceMessage("HangUp fehlgeschlagen: %d, %d", first, second);
        char error[512] = {};
        m_connection.GetRASErrorString(static_cast<DWORD>(second), error);
        std::string text = m_pSettings->GetStrings().GetString(5790);
        if (const size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(second));
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, error);
        m_hangUpFailure = text;
        if (!m_endingProcess)
            ShowBox(text, platform::MB_OK, platform::MB_ICONSTOP);
        BillPendingPulses();
        return false;
    }

    if (CTarif* tarif = m_connection.GetTarif()) {
        if (m_pTarifModul)
            m_pTarifModul->EndConnection(tarif, asked.tick);
        WriteBillRecord(false, 0, asked);
        WriteBillRecord(false, 1, asked);
        EndConnectionBilling();
    }
    DropCheckpoint();
    BillPendingPulses();
    return true;
}

void CActiveProvider::EndConnectionBilling()
{
    if (m_pParentWnd) {
        for (platform::UINT_PTR id = mainwnd::kTimerOnlineDisplay; id <= mainwnd::kTimerSecondConnection; ++id)
            m_pParentWnd->KillTimer(id);
        m_pParentWnd->SetTimer(mainwnd::kTimerListRefresh, mainwnd::kListRefreshMs);
    }
    m_connection.SetTarif(nullptr);
    m_connection.ResetLines();
}

std::string CActiveProvider::CurrentNumber() const
{
    if (CTarif* tarif = m_connection.GetTarif())
        return tarif->GetPhoneNumber();
    return m_pCurrentTarif ? m_pCurrentTarif->GetPhoneNumber() : std::string();
}

void CActiveProvider::HangUpOwnForeignConnections()
{
    if (m_connection.EnumConnections() != 0)
        return;
    std::vector<std::string> own = {GetOwnEntryName(), m_rasEntryName};
    for (const RASZuordnung& assignment : m_assignments.GetEntries())
        own.push_back(assignment.m_rasEntryName);
    const DWORD count = m_connection.GetConnectionCount();
    std::vector<HRASCONN> handles;
    for (DWORD index = 0; index < count; ++index) {
        CONNECTION_DATA data{};
        m_connection.GetConnectionData(&data, index);
        if (data.hRasConn && std::find(own.begin(), own.end(), std::string(data.szEntryName)) != own.end())
            handles.push_back(data.hRasConn);
    }
    for (HRASCONN handle : handles)
        m_connection.HangUp(handle);
}

void CActiveProvider::WriteBillRecord(bool reportEnd, int line) { WriteBillRecord(reportEnd, line, LineMoment::Now()); }

void CActiveProvider::WriteBillRecord(bool reportEnd, int line, const LineMoment& now)
{
    if (!m_connection.GetDialSuccess(line))
        return;
    if (reportEnd && m_pReport)
        m_pReport->SetEndTime(line, now.local);
    m_connection.SetEnd(line, now);
    CTarif* tarif = m_connection.GetTarif();
    m_billLog.AddEintrag(tarif ? tarif->GetId() : std::string(), m_connection.GetBilledLine(line),
                         m_connection.GetBillCode(), tarif, m_connection.IsRateChanged());
}

int CActiveProvider::RestoreOwnEntry(const std::string& entryName, const std::string& number, bool clearCustomDial)
{
    if (!m_rasEntry)
        return -1;
    return m_rasEntry->EditEntry(entryName, m_connection, number, m_pSettings->GetDefaultDFUDeviceTyp(),
                                 m_pSettings->GetDefaultDFUDeviceName(), m_pSettings->GetProgramFolder(), "", "",
                                 false, false, clearCustomDial);
}

void CActiveProvider::ShowSingleChannelWarning()
{
    if (!m_pSettings->GetChannelBundling() || m_connection.GetMaxChannels() < 2)
        return;
    if (m_connection.GetDialSuccess(0) && m_connection.GetDialSuccess(1))
        return;
    ShowCaptionedBox(m_pSettings->GetStrings().GetString(5760), m_pSettings->GetStrings().GetString(5761),
                     platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL);
}
