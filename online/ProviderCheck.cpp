#include "online/ProviderCheck.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "foundation/Trace.h"
#include "platform/Text.h"
#include "tariff/ClassArchive.h"
#include "tariff/DataFile.h"
#include "tariff/Tarif.h"

using namespace classarchive;

namespace {

constexpr char kClassName[] = "CProviderCheckData";
constexpr uint16_t kSchema = 2;

// Locale-free: "9,766" and "9.766" alike.
double ReadSpeed(std::string text)
{
    for (char& c : text)
        if (c == ',')
            c = '.';
    return platform::ParseDouble(text).value_or(0.0);
}

}  // namespace

double CProviderCheckData::SpeedValue() const { return ReadSpeed(m_speed); }

namespace providercheck {

std::string Serialize(const std::vector<CProviderCheckData>& records)
{
    std::string out;
    PutCount(out, records.size());
    bool first = true;
    for (const CProviderCheckData& record : records) {
        PutObjectTag(out, first, kClassName, kSchema);
        PutString(out, platform::Utf8ToCp1252(record.m_providerId));
        PutString(out, platform::Utf8ToCp1252(record.m_speed));
        ArchiveStoreDateTime(out, record.m_date);
    }
    return out;
}

bool Parse(std::string_view bytes, std::vector<CProviderCheckData>& records, std::string& error)
{
    records.clear();
    error.clear();
    if (bytes.empty())
        return true;
    Reader in(bytes);
    uint32_t count = 0;
    bool classSeen = false;
    std::vector<CProviderCheckData> read;
    bool ok = in.GetCount(count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        CProviderCheckData record;
        std::string id, speed;
        ok = ReadObjectTag(in, classSeen, kClassName, kSchema) && in.GetString(id) && in.GetString(speed) &&
             in.GetDate(record.m_date);
        if (!ok)
            break;
        record.m_providerId = platform::Cp1252ToUtf8(id);
        record.m_speed = platform::Cp1252ToUtf8(speed);
        read.push_back(std::move(record));
    }
    if (ok && !in.AtEnd())
        ok = in.Fail("bytes after the last record");
    if (!ok) {
        error = in.Error();
        return false;
    }
    records = std::move(read);
    return true;
}

std::vector<CProviderCheckData> Load(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / kFileName;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return {};
    std::string bytes, error;
    std::vector<CProviderCheckData> records;
    if (tariff::ReadWholeFile(file, bytes, error) && Parse(bytes, records, error))
        return records;
    TraceMessage("providercheck.usr nicht lesbar: %s", error.c_str());
    // Kept for a look later: the next save would overwrite it.
    std::filesystem::rename(file, folder / kDamagedFileName, ec);
    return {};
}

bool Save(const std::filesystem::path& folder, const std::vector<CProviderCheckData>& records)
{
    std::string error;
    if (!tariff::WriteWholeFile(folder / kFileName, Serialize(records), error)) {
        TraceMessage("providercheck.usr nicht geschrieben: %s", error.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> SpeedText(uint64_t bytes, double milliseconds)
{
    if (!(milliseconds > 0))
        return std::nullopt;
    const double bitsPerSecond = static_cast<double>(bytes) * 8.0 / milliseconds * 1000.0;
    const double speed = bitsPerSecond <= kMaxBitsPerSecond ? bitsPerSecond / 8192.0 : kMaxKilobytesPerSecond;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", speed);
    std::string result = text;
    for (char& c : result)
        if (c == '.')
            c = ',';
    return result;
}

void Record(std::vector<CProviderCheckData>& records, const std::string& id, const std::string& speed,
            const COleDateTime& now)
{
    bool found = false;
    for (CProviderCheckData& record : records) {
        if (record.m_providerId == id) {
            record.m_speed = speed;
            record.m_date = now;
            found = true;
        }
    }
    if (!found)
        records.push_back(CProviderCheckData{id, speed, now});
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = i + 1; j < records.size(); ++j)
            if (records[j].SpeedValue() > records[i].SpeedValue())
                std::swap(records[i], records[j]);
}

std::vector<Row> ListRows(const std::vector<CProviderCheckData>& records, const TarifLookup& findTarif,
                          std::string& highlight)
{
    std::vector<Row> rows;
    if (records.empty()) {
        rows.push_back(Row{{}, {}, kNoInformation, {}, {}});
        return rows;
    }
    int rank = 0;
    std::string previousSpeed;
    for (const CProviderCheckData& record : records) {
        const CTarif* tarif = findTarif(record.m_providerId);
        if (!tarif)
            continue;
        Row row;
        row.providerId = record.m_providerId;
        row.marker = "__";
        if (tarif->HasFreeMinutes())
            row.marker[0] = 'F';
        if (tarif->IsRegistrationRequired())
            row.marker[1] = tarif->IsRegistered() ? 'R' : 'A';
        const int position = static_cast<int>(rows.size()) + 1;
        if (rows.empty() || record.m_speed != previousSpeed)
            rank = position;
        previousSpeed = record.m_speed;
        if (rows.empty() && highlight.empty())
            highlight = record.m_providerId;
        row.rankAndName = (rank < 10 ? " " : "") + std::to_string(rank) + ". " + tarif->GetName();
        const double speed = record.SpeedValue();
        row.speed = speed <= 0 || speed > kMaxKilobytesPerSecond ? "Fehler" : record.m_speed;
        if (record.m_date.GetStatus() == COleDateTime::valid)
            row.date = record.m_date.Format("%d.%m.%Y %H:%M");
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace providercheck
