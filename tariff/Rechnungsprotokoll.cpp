#include "tariff/Rechnungsprotokoll.h"

#include <cmath>
#include <ctime>

#include <unistd.h>

#include "foundation/KelpoStrings.h"
#include "foundation/StructuredException.h"
#include "foundation/Trace.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "tariff/BillSum.h"
#include "tariff/Rechnungseintrag.h"
#include "tariff/Tarif.h"

namespace {

constexpr char kLogName[] = "rechnung.log";
constexpr char kAppendFailedText[] =
    "Das Rechnungsprotokoll kann nicht geschrieben werden.Überprüfen\r\nSie Bitte Ihre Nutzerrechte auf das "
    "Vorlando Programmverzeichnis.";
constexpr int kProgramTitleId = 5104;
constexpr int kDefaultPulse = 60;

// Seconds east of UTC of a local time; isDst as mktime takes it (-1: let
// the zone decide).
double UtcOffset(const COleDateTime& local, int isDst)
{
    std::tm tm{};
    tm.tm_year = local.GetYear() - 1900;
    tm.tm_mon = local.GetMonth() - 1;
    tm.tm_mday = local.GetDay();
    tm.tm_hour = local.GetHour();
    tm.tm_min = local.GetMinute();
    tm.tm_sec = local.GetSecond();
    std::tm asUtc = tm;
    tm.tm_isdst = isDst;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return 0;
    return std::difftime(timegm(&asUtc), t);
}

// The real seconds between two local times: a line across a change of
// daylight-saving time lasts what the clock on the wall did not show.
int64_t BilledSeconds(const COleDateTime& start, const COleDateTime& end)
{
    double localSeconds = static_cast<double>(end - start) * 86400.0;
    double seconds = localSeconds - (UtcOffset(end, -1) - UtcOffset(start, -1));
    // In the hour that repeats when summer time ends, a start still in
    // summer time and an end already in winter time is the one reading that
    // lets the line end after it began.
    if (seconds < 0)
        seconds = localSeconds - (UtcOffset(end, 0) - UtcOffset(start, 1));
    if (!(seconds > 0))
        return 0;
    return static_cast<int64_t>(std::floor(seconds + 0.5));
}

}  // namespace

CRechnungsprotokoll::CRechnungsprotokoll(DataFolderSource dataFolder) : m_dataFolder(std::move(dataFolder)) {}

CRechnungsprotokoll::CRechnungsprotokoll(const std::filesystem::path& dataFolder)
    : m_dataFolder([folder = dataFolder.string()] { return folder; })
{
}

std::string CRechnungsprotokoll::GetLogPath() const
{
    std::string folder = m_dataFolder ? m_dataFolder() : std::string();
    return folder.empty() ? std::string() : folder + "/" + kLogName;
}

bool CRechnungsprotokoll::UseLogPath()
{
    SetPath(GetLogPath());
    if (m_filePath.empty())
        TraceMessage("cost log: no data folder");
    return !m_filePath.empty();
}

CRechnungsprotokoll::TarifBillValues CRechnungsprotokoll::GetTarifBillValues(const CTarif* tarif)
{
    TarifBillValues values;
    if (!tarif)
        return values;
    values.name = SanitizeBillText(platform::Utf8ToCp1252(tarif->GetName()));
    values.number = SanitizeBillText(platform::Utf8ToCp1252(tarif->GetPhoneNumber()));
    values.pulse = tarif->GetPulse();
    values.price = tarif->GetPrice();
    values.dialInFee = tarif->GetDialInFee();
    return values;
}

std::string CRechnungsprotokoll::SealLogEnd()
{
    std::optional<std::string> log = platform::ReadWholeFile(m_filePath);
    if (!log)
        return {};
    BillLogReader reader(*log);
    BillRecord record;
    while (reader.Next(record)) {
    }
    if (!reader.IsCutOff())
        return {};
    const std::string_view rest = std::string_view(*log).substr(reader.Consumed());
    if (IsStartOfBillRecord(rest)) {
        TraceMessage("cost log: dropping a cut-off last record of %zu bytes", rest.size());
        if (::truncate(m_filePath.c_str(), static_cast<off_t>(reader.Consumed())) == 0)
            return {};
        TraceMessage("cost log: the cut-off record could not be dropped");
    } else {
        // Not the beginning of a record: a record with a field too many or
        // too few from an edit or a merge. Whatever it is, it stays.
        TraceMessage("cost log: %zu bytes after the last record are no record; left as they are", rest.size());
    }
    return BillRecordCloser(rest);
}

bool CRechnungsprotokoll::AddEintrag(const std::string& tarifId, const COleDateTime& start,
                                     const COleDateTime& end, int billCode, const CTarif* tarif, bool rateChanged,
                                     double pricePerMinute)
{
    // A record with a start that cannot be read back would make the whole
    // log unreadable for every later sum.
    if (start.GetStatus() != COleDateTime::valid || end.GetStatus() != COleDateTime::valid) {
        TraceMessage("cost log: line without valid start or end, no record written");
        return false;
    }
    BilledLine line;
    line.start = start;
    line.seconds = BilledSeconds(start, end);
    line.pulse = GetTarifBillValues(tarif).pulse;
    line.pricePerMinute = pricePerMinute;
    return AddEintrag(tarifId, line, billCode, tarif, rateChanged);
}

bool CRechnungsprotokoll::AddEintrag(const std::string& /*tarifId*/, const BilledLine& line, int billCode,
                                     const CTarif* tarif, bool rateChanged)
{
    if (!UseLogPath())
        return false;
    if (line.start.GetStatus() != COleDateTime::valid) {
        TraceMessage("cost log: line without valid start, no record written");
        return false;
    }
    const std::string closer = SealLogEnd();

    TarifBillValues values = GetTarifBillValues(tarif);
    // A bad "takt" in the tariff file can give no interval at all; billing
    // by the second is the one reading that still counts every second.
    int pulse = line.pulse > 0 ? line.pulse : 1;
    double fee = rateChanged ? 0.0 : values.dialInFee;
    double price = std::isfinite(line.pricePerMinute) ? line.pricePerMinute : 0.0;
    if (!std::isfinite(fee))
        fee = 0.0;

    int64_t seconds = line.seconds > 0 ? line.seconds : 0;
    int64_t units = seconds / pulse + (seconds % pulse != 0 ? 1 : 0);
    double cost = (static_cast<double>(pulse) / 60.0 * price * static_cast<double>(units) + fee) / 100.0;

    BillRecord record;
    record.tag = kBillRecordTag;
    record.start = FormatBillStart(line.start);
    record.duration = FormatBillDuration(seconds);
    record.hasBillCode = true;
    record.billCode = std::to_string(billCode);
    record.name = values.name;
    record.interval = std::to_string(pulse);
    record.price = FormatCutDecimal(price, 2);
    record.fee = FormatCutDecimal(fee, 2);
    record.cost = FormatCutDecimal(cost + 0.0005, 3);
    record.number = values.number;

    std::string text = closer + FormatBillRecord(record);
    ScrambleBillRecord(text);
    if (!Append(text)) {
        TraceMessage("cost log: record could not be appended");
        platform::MessageBox(nullptr, kAppendFailedText, KelpoStrings().GetString(kProgramTitleId),
                             platform::MB_OK | platform::MB_ICONINFORMATION | platform::MB_SYSTEMMODAL);
        return false;
    }
    return true;
}

double CRechnungsprotokoll::GetBetrag(const COleDateTime& from, const COleDateTime& to)
{
    return GuardedOperation("GetBetrag", -1.0, [&] {
        if (!UseLogPath())
            return 0.0;
        std::optional<BillLogSum> sum = SumBillLogFile(m_filePath, from, to);
        if (!sum) {
            EnsureExists();
            return 0.0;
        }
        return sum->cents;
    });
}
