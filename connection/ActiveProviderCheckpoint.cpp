// The crash checkpoint of a running connection, and how the next start
// settles one that a killed dialer left.
#include <unistd.h>

#include "connection/ActiveProvider.h"
#include "connection/ConnectionCheckpoint.h"
#include "connection/MainWindowIds.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "platform/MessageTarget.h"
#include "platform/Processes.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"

// Keeps a file that describes the running connection while it is billed, and at the next start
// turns a file left behind into either a continued connection or finished cost records. Saving
// copies the billing state of the lines that are up out of m_connection; settling puts it back
// there, so both sides must carry the same fields. Settling then looks for the entry among the
// machine's RAS connections and takes one of two ways: timers and a fresh checkpoint, or bill
// records and removal of the file. An empty data folder gives an empty path, which the callers
// take as no checkpoint at all.
std::filesystem::path CActiveProvider::CheckpointFile() const
{
    const std::string folder = m_pSettings->GetDataFolder();
    return folder.empty() ? std::filesystem::path() : std::filesystem::path(folder) / ConnectionCheckpoint::kFileName;
}

void CActiveProvider::SaveCheckpoint()
{
    // A connection without a tariff is not being billed, so there is nothing to save; Connect
    // clears the tariff before it dials for the same effect.
    CTarif* tarif = m_connection.GetTarif();
    const std::filesystem::path file = CheckpointFile();
    if (!tarif || file.empty())
        return;
    ConnectionCheckpoint checkpoint;
    checkpoint.pid = static_cast<int>(::getpid());
    checkpoint.entryName = m_rasEntryName;
    checkpoint.tarifId = tarif->GetId();
    checkpoint.price = m_connection.GetPrice();
    checkpoint.pulse = m_connection.GetSegmentPulse();
    checkpoint.rateChanged = m_connection.IsRateChanged();
    checkpoint.billCode = m_connection.GetBillCode();
    // This moment becomes the end of the lines if the process dies now, so at most the time since
    // the last save goes unbilled.
    checkpoint.at = LineMoment::Now();
    for (int line = 0; line < LineBilling::kLines; ++line) {
        // A line that is not up keeps its default record, which settling reads as not up and
        // leaves out.
        if (!m_connection.GetDialSuccess(line))
            continue;
        checkpoint.lines[line] = {true, m_connection.GetStart(line), m_connection.GetBillingStartMoment(line),
                                  m_connection.GetCost(line), m_connection.GetSegmentUnits(line)};
    }
    m_checkpointWriter.Save(file, checkpoint.Serialize());
}

void CActiveProvider::DropCheckpoint()
{
    const std::filesystem::path file = CheckpointFile();
    // The removal goes through the same writer as the saves instead of deleting the file directly
    // here.
    if (!file.empty())
        m_checkpointWriter.Remove(file);
}

CActiveProvider::CheckpointSettlement CActiveProvider::SettleCheckpoint()
{
    const std::filesystem::path file = CheckpointFile();
    if (file.empty())
        return CheckpointSettlement::None;
    std::optional<ConnectionCheckpoint> checkpoint = ConnectionCheckpoint::Load(file);
    // No usable checkpoint was read; the removal also clears a file that is there but cannot be
    // loaded.
    if (!checkpoint) {
        DropCheckpoint();
        return CheckpointSettlement::None;
    }
    // A dialer that still runs keeps its line and its checkpoint.
    const auto pid = static_cast<platform::DWORD>(checkpoint->pid);
    // The process number alone proves little, since the system reuses numbers. Only another
    // process running the same program file counts as a live dialer: if number 4711 now belongs to
    // a different program the paths differ, and if it is our own number the old dialer must be
    // gone, so both cases go on to be settled.
    if (checkpoint->pid != static_cast<int>(::getpid()) && !platform::GetProcessExePath(pid).empty() &&
        platform::GetProcessExePath(pid) == platform::GetProcessExePath(static_cast<platform::DWORD>(::getpid())))
        return CheckpointSettlement::None;

    // The tariffs are not ranked yet at start-up: their prices must be
    // those of now before the line is billed on.
    if (m_pTarifModul) {
        int flags = 0;
        m_pTarifModul->Recalculate(flags, nullptr);
    }
    CTarif* tarif = m_pTarifModul ? m_pTarifModul->FindTarif(checkpoint->tarifId) : nullptr;
    // With the saved tariff gone from the list the fallback tariff takes its place, and any
    // records below are written under the fallback's id.
    if (!tarif && m_pTarifModul)
        tarif = m_pTarifModul->FindTarif(kFallbackTarifId);
    // Without a tariff no record can be written, so the file stays for a later start to try again.
    if (!tarif) {
        TraceMessage("checkpoint of %s: the tariff is gone, kept", checkpoint->tarifId.c_str());
        return CheckpointSettlement::None;
    }

    // Is the line of our entry still up?
    HRASCONN handle = 0;
    // The handle stays 0 unless a listed connection carries the saved entry name; 0 leads to the
    // billing at the end.
    if (m_connection.EnumConnections() == 0) {
        for (DWORD index = 0; index < m_connection.GetConnectionCount(); ++index) {
            CONNECTION_DATA data{};
            m_connection.GetConnectionData(&data, index);
            if (data.hRasConn && checkpoint->entryName == data.szEntryName)
                handle = data.hRasConn;
        }
    }
    // Both outcomes work on m_connection: the takeover bills on from it and the final records are
    // read out of it. The saved state therefore goes in before the line's fate is decided.
    m_connection.ResetLines();
    m_connection.SetTarif(tarif);
    m_connection.SetPrice(checkpoint->price);
    m_connection.SetSegmentPulse(checkpoint->pulse);
    m_connection.SetRateChanged(checkpoint->rateChanged);
    for (int line = 0; line < LineBilling::kLines; ++line) {
        const ConnectionCheckpoint::Line& saved = checkpoint->lines[line];
        m_connection.SetDialSuccess(line, saved.up);
        if (saved.up)
            m_connection.RestoreLine(line, saved.start, saved.billingStart, saved.cost, saved.units);
    }

    // The handle has to be set before the state is asked for. An entry that is listed but not
    // connected loses its handle again and is billed as ended.
    if (handle) {
        m_connection.SetRasConn(handle);
        if (GetConnectionState(-1) == 1) {
            TraceMessage("taking over the line of %s, started by process %d", checkpoint->entryName.c_str(),
                         checkpoint->pid);
            m_rasEntryName = checkpoint->entryName;
            m_pCurrentTarif = tarif;
            if (m_pTarifModul)
                m_pTarifModul->BeginConnection(tarif);
            StartConnectionTimers();
            // Saved at once so that the file carries this process's number; a second start then
            // sees a live dialer and leaves the line alone.
            SaveCheckpoint();
            return CheckpointSettlement::TakenOver;
        }
        m_connection.SetRasConn(0);
    }

    // Down: every line ends at the last checkpoint.
    TraceMessage("line of %s ended with its dialer; billed to the last checkpoint", checkpoint->entryName.c_str());
    for (int line = 0; line < LineBilling::kLines; ++line) {
        if (!m_connection.GetDialSuccess(line))
            continue;
        // The end must be set before GetBilledLine is read for the record.
        m_connection.SetEnd(line, checkpoint->at);
        m_billLog.AddEintrag(tarif->GetId(), m_connection.GetBilledLine(line), checkpoint->billCode, tarif,
                             checkpoint->rateChanged);
        m_connection.SetDialSuccess(line, false);
    }
    m_connection.SetTarif(nullptr);
    m_connection.ResetLines();
    // The file goes only after the records were handed to the log; until then it is the sole trace
    // of the connection.
    DropCheckpoint();
    return CheckpointSettlement::Billed;
}

// Used for a line taken over from a checkpoint. Without a main window there is no one to receive
// timers, so nothing is started. The pulse is in seconds and the timer in milliseconds: a pulse of
// 60 gives 60000. SendMessage handles the first pulse before this method goes on.
void CActiveProvider::StartConnectionTimers()
{
    if (!m_pParentWnd)
        return;
    m_pParentWnd->SetTimer(mainwnd::kTimerOnlineDisplay, mainwnd::kOnlineDisplayMs);
    // GetSegmentPulse never answers less than one second.
    m_pParentWnd->SetTimer(mainwnd::kTimerPulse, static_cast<platform::UINT>(m_connection.GetSegmentPulse()) * 1000);
    // The first interval is billed the moment the line is up.
    m_pParentWnd->SendMessage(platform::WM_TIMER, mainwnd::kTimerPulse, 0);
    m_pParentWnd->SetTimer(mainwnd::kTimerSecondConnection, mainwnd::kSecondConnectionMs);
}
