/*
 * Keeps the local tariff data current, from the daily due check through to the swap of the tariff
 * file. CheckAndDownload and RunProviderTest hand this object to a window of the host and read its
 * result code: 1 is success, 100 to 110 carry a transfer error that is rethrown here.
 * DownloadTarif does the transfer itself, into a side file that replaces the file in use only
 * after the size and engine checks. The stored current date moves forward only after a window
 * returned 1, so a failed download still counts as new at the next comparison.
 */
#include "online/TarifUpdate.h"

#include <filesystem>

#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/Trace.h"
#include "online/InstallFile.h"
#include "online/OnlineHost.h"
#include "online/ProviderCheck.h"
#include "online/ServerInfo.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "tariff/Zuordnung.h"

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& text)
{
    const char* ws = " \t\r\n";
    size_t begin = text.find_first_not_of(ws);
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(ws) - begin + 1);
}

}  // namespace

void CTarifUpdate::SetProgressCallback(ProgressCallback callback, intptr_t user)
{
    m_callback = std::move(callback);
    m_callbackUser = user;
}

void CTarifUpdate::ReportProgress(const std::string& text)
{
    if (m_callback)
        m_callback(0, m_callbackUser, text);
}

// The stored text is read as dd.mm.yyyy, ten characters; anything else counts as due. The old date
// gets the present time of day, so the difference is whole days: a check yesterday gives 86400
// seconds and is due, one today gives 0 and is not. The half second absorbs rounding in the date
// arithmetic.
bool CTarifUpdate::IsCheckDue()
{
    if (!GetSettings())
        return false;
    CSettings& settings = *GetSettings();
    const std::string last = Trim(settings.GetCheckTarif());
    // Today is written after the old value was read and before the early returns, so an unreadable
    // old date is replaced as well.
    settings.SetCheckTarif(CSystemTime::GetTodayText());
    if (last.size() != 10)
        return true;
    const CSystemTime now = CSystemTime::GetNow();
    const COleDateTime then(platform::LeadingInt(last.substr(6, 4)), platform::LeadingInt(last.substr(3, 2)),
                            platform::LeadingInt(last.substr(0, 2)), now.GetHour(), now.GetMinute(), now.GetSecond());
    if (then.GetStatus() != COleDateTime::valid)
        return true;
    return (now - then).GetTotalSeconds() >= 86400.0 - 0.5;
}

// Compares for difference, not for order: an older server date also counts as new. Wherever a
// comparison is impossible (no settings, a server date under ten characters, a current date that
// is not 19 long) the answer is true, so doubt leads to a download.
bool CTarifUpdate::IsNewTarifAvailable()
{
    if (!GetSettings())
        return true;
    std::string serverDate = GetSettings()->GetTarifDate();
    if (serverDate.size() <= 9)
        return true;
    serverDate.resize(std::min<size_t>(serverDate.size(), 19));
    const std::string current = GetSettings()->GetCurrentTarif();
    if (current.size() == 19)
        return current != serverDate;
    return true;
}

bool CTarifUpdate::CheckAndDownload(void*)
{
    if (!IsNewTarifAvailable())
        return false;
    if (!ShowDownloadDialog())
        return false;
    GetSettings()->SetCurrentTarif(GetSettings()->GetTarifDate());
    if (CZuordnung* assignments = GetActiveProvider()->GetZuordnung())
        assignments->Load();
    return true;
}

bool CTarifUpdate::ShowDownloadDialog()
{
    // Without a provider the result is 2, which is neither success nor an error code, so the
    // caller just gets false.
    const int result = GetActiveProvider() ? GetActiveProvider()->RunDownloadDialog(*this) : 2;
    // A window result of 103 throws error 3. Exactly 100 passes 0, for which the thrower takes
    // errno instead.
    if (result >= 100 && result <= 110)
        ThrowHttpTransferException(result - 100);
    return result == 1;
}

// The return value comes from comparing the tariff date before and after, so a successful download
// of the same date gives false. The day is marked as checked before the connection is tested, so a
// call without a connection uses up the daily check too.
bool CTarifUpdate::RunProviderTest(const CTarif* tarif)
{
    OnlineHost* host = GetActiveProvider();
    CSettings* settings = host ? host->GetSettings() : nullptr;
    if (!settings)
        return false;
    host->SetMainWindowText("Starte Anbieter-Test...");
    const std::string id = tarif ? tarif->GetId() : std::string();
    const std::string remembered = settings->GetCurrentTarif();
    host->SetMainWindowText("Anbieter-Test läuft...");
    settings->SetCheckTarif(CSystemTime::GetTodayText());
    if (host->GetConnectionState(-1) != 1)
        return false;

    OnlineHost::SpeedMeasurement measurement;
    const int result = host->RunProviderTestDialog(*this, measurement);
    bool changed = false;
    if (result == 1) {
        settings->SetCurrentTarif(settings->GetTarifDate());
        changed = settings->GetCurrentTarif() != remembered;
        if (CZuordnung* assignments = host->GetZuordnung())
            assignments->Load();
    }
    // The speed is recorded whatever the window returned, and before a transfer error is thrown
    // below; it needs only a valid measurement and a tariff id to file it under.
    if (measurement.valid && !id.empty()) {
        // A download too quick for the clock to see measures nothing.
        if (auto speed = providercheck::SpeedText(measurement.bytes, measurement.milliseconds)) {
            const std::filesystem::path folder = settings->GetDataFolder();
            auto records = providercheck::Load(folder);
            providercheck::Record(records, id, *speed, COleDateTime::GetCurrentTime());
            providercheck::Save(folder, records);
            host->ShowProviderTestResult(id);
        }
    }
    host->SetMainWindowText("Anbieter-Test beendet");
    if (result >= 100 && result <= 110)
        ThrowHttpTransferException(result - 100);
    return changed;
}

bool CTarifUpdate::IsLargeEnough(const std::string& path)
{
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    // On failure file_size returns the largest possible value, so without the test of ec a missing
    // file would pass as large enough.
    return !ec && size > kMinimumSize;
}

bool CTarifUpdate::InstallTarifFile()
{
    return InstallDownloadedFile(GetSettings()->GetDataFolderFilePath(kDownloadFile),
                                 GetSettings()->GetDataFolderFilePath(kTarifFile));
}

bool CTarifUpdate::DownloadTarif(ProgressControl* progress, const std::string& installDate, int progressStart)
{
    CSettings* settings = GetSettings();
    if (!settings)
        return false;
    // Only the message file names the tariff server. Without one (a first
    // start whose download failed, a machine set up by hand) the download
    // would have no address: the message file comes first, over this line.
    if (settings->GetUrlTarifeUpdate().empty() && GetActiveProvider()->GetConnectionState(-1) == 1) {
        TraceMessage("DownloadTarif: keine Tarif-URL, lade zuerst die MSG.XML");
        CServerInfo().UpdateServerInfo(GetActiveProvider(), true, false, progress);
    }
    // Read again here so that an address brought by the message file is used.
    std::string url = settings->GetUrlTarifeUpdate();
    if (!installDate.empty())
        settings->AppendReportHash(url, installDate);
    else
        settings->BuildReportQuery(url, 0);

    const std::string download = settings->GetDataFolderFilePath(kDownloadFile);
    std::error_code ec;
    // A leftover from an earlier run must go first, or the size check below could accept it as
    // this download. A missing file is no error here.
    fs::remove(download, ec);
    const std::string pleaseWait = settings->GetStrings().GetString(kPleaseWaitString);
    ReportProgress(pleaseWait);

    try {
        const bool downloaded = DownloadFile(url, download, progressStart, progress);
        if (!downloaded || GetActiveProvider()->GetConnectionState(-1) != 1 || !IsLargeEnough(download))
            return false;
        CTarifModul* modul = GetActiveProvider()->GetTarifModul();
        if (!modul)
            return false;
        // Result 2 rejects the file before the one in use is touched. Result 0 installs and
        // reloads at once; other values install but return false, since the loaded tariffs are
        // still the old ones.
        const int validation = modul->ValidateTariffFile(download);
        if (validation == 2 || !InstallTarifFile())
            return false;
        if (validation != 0)
            return false;  // the new file waits for the next start
        ReportProgress(pleaseWait);
        modul->ReloadAndRecalculate();
        return true;
    } catch (const CHttpTransferException&) {
        return false;
    }
}
