/*
 * Keeps the usage records in memory and mirrors them in one archive file. Load reads the whole
 * file, has Parse turn it into records and takes them over only when the parse succeeded; Save
 * goes the other way through Serialize. Both share m_savedBytes and m_savedKnown, by which Save
 * skips a write that would change nothing. SetAndSave and RemoveEntry save at once, while Restore
 * changes memory only, so its caller has to save if the file is to follow. Load replaces whatever
 * records are held, so it belongs before the changes.
 */
#include "tariff/TarifProtocol.h"

#include <algorithm>
#include <system_error>

#include "foundation/Trace.h"
#include "platform/Env.h"
#include "platform/Text.h"
#include "tariff/ClassArchive.h"
#include "tariff/DataFile.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "tariff/TarifSettings.h"

using namespace classarchive;

namespace {

constexpr const char* kClassName = "CTarifProtocol";
constexpr uint16_t kSchema = 1;
}  // namespace

void CTarifProtocol::SetResetDay(int32_t day)
{
    m_resetDay = std::clamp(day, 1, 31);
}

void CTarifProtocol::SetCalls(int32_t calls)
{
    m_calls = std::max(calls, 0);
}

void CTarifProtocol::SetMinutes(int32_t minutes)
{
    m_minutes = std::max(minutes, 0);
}

CTarifProtocolMap::CTarifProtocolMap() = default;
CTarifProtocolMap::~CTarifProtocolMap() = default;

std::string CTarifProtocolMap::Serialize(const std::vector<Record>& records)
{
    std::string out;
    PutCount(out, records.size());
    bool first = true;
    for (const auto& [id, record] : records) {
        // Parse reads the fields in this same order: id, period end, minutes, reset day, calls. It
        // is not the order of the members, so a change here has to be made there too.
        PutString(out, platform::Utf8ToCp1252(id));
        PutObjectTag(out, first, kClassName, kSchema);
        ArchiveStoreDateTime(out, record->GetPeriodEnd());
        // A negative number, which Parse lets through as stored, goes out as its two's complement
        // bits: -1 becomes 0xFFFFFFFF.
        Put32(out, static_cast<uint32_t>(record->GetMinutes()));
        Put32(out, static_cast<uint32_t>(record->GetResetDay()));
        Put32(out, static_cast<uint32_t>(record->GetCalls()));
    }
    return out;
}

bool CTarifProtocolMap::Parse(std::string_view bytes, std::vector<Record>& records, std::string& error)
{
    records.clear();
    error.clear();
    // An empty file counts as a log without records, not as a damaged one.
    if (bytes.empty())
        return true;
    Reader in(bytes);
    uint32_t count = 0;
    bool classSeen = false;
    // Gathered apart from the caller's vector, so a file that breaks off halfway leaves that
    // vector empty instead of half filled.
    std::vector<Record> read;
    bool ok = in.GetCount(count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        std::string key;
        COleDateTime end;
        int32_t minutes = 0, resetDay = 0, calls = 0;
        ok = in.GetString(key) && ReadObjectTag(in, classSeen, kClassName, kSchema) && in.GetDate(end) && in.GetInt(minutes) &&
             in.GetInt(resetDay) && in.GetInt(calls);
        if (!ok)
            break;
        auto record = std::make_unique<CTarifProtocol>();
        // The fields as stored: the setters would quietly mend a value, and
        // what the user's file says must survive a load and a save.
        record->m_periodEnd = end;
        record->m_resetDay = resetDay;
        record->m_minutes = minutes;
        record->m_calls = calls;
        std::string id = platform::Cp1252ToUtf8(key);
        auto same = std::find_if(read.begin(), read.end(), [&](const Record& r) { return r.first == id; });
        // An id that comes twice keeps its first place but takes the later values: A, B, A gives A
        // with the third record's values, then B.
        if (same != read.end())
            same->second = std::move(record);
        else
            read.emplace_back(std::move(id), std::move(record));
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

std::filesystem::path CTarifProtocolMap::ProgramFolder() const
{
    return m_pSettings ? m_pSettings->GetProgramFolder() : platform::ProgramFolder();
}

std::filesystem::path CTarifProtocolMap::FileIn(const std::filesystem::path& folder)
{
    return folder / kFileName;
}

bool CTarifProtocolMap::Load(CTarifModul* owner, const std::filesystem::path& folder)
{
    m_pOwner = owner;
    m_records.clear();
    m_error.clear();
    bool live = folder.empty();
    std::filesystem::path file = FileIn(live ? ProgramFolder() : folder);
    if (live) {
        // Until the file has been read or found missing, its content counts as unknown, so that no
        // early return below lets Save skip a needed write.
        m_savedKnown = false;
        if (int removed = tariff::RemoveStaleTemporaries(file))
            TraceMessage("free.log: %d verwaiste Zwischendateien entfernt", removed);
    }

    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        if (live) {
            m_savedBytes.clear();
            m_savedKnown = true;
        }
        // A missing file leaves m_error empty, which tells it apart from an unreadable or damaged
        // one.
        return false;
    }
    std::string bytes;
    std::vector<Record> records;
    if (!tariff::ReadWholeFile(file, bytes, m_error)) {
        TraceMessage("free.log nicht lesbar: %s", m_error.c_str());
        return false;
    }
    if (!Parse(bytes, records, m_error)) {
        m_error = file.string() + ": " + m_error;
        TraceMessage("free.log beschaedigt: %s", m_error.c_str());
        if (live) {
            std::filesystem::path aside = file.parent_path() / kDamagedFileName;
            std::filesystem::rename(file, aside, ec);
            if (ec)
                TraceMessage("free.log nicht beiseite gelegt: %s", ec.message().c_str());
            else
                m_error += " (moved to " + aside.string() + ")";
        }
        return false;
    }
    m_records = std::move(records);
    if (live) {
        m_savedBytes = bytes;
        m_savedKnown = true;
    }
    // A well-formed log without records gives false as well, again with m_error empty.
    return !m_records.empty();
}

bool CTarifProtocolMap::Save()
{
    std::string bytes = Serialize(m_records);
    std::filesystem::path file = FileIn(ProgramFolder());
    std::error_code ec;
    // The existence check covers a file deleted since the last save: equal bytes alone would leave
    // it missing.
    if (m_savedKnown && bytes == m_savedBytes && std::filesystem::exists(file, ec))
        return true;
    std::string error;
    if (!tariff::WriteWholeFile(file, bytes, error)) {
        TraceMessage("free.log nicht gespeichert: %s", error.c_str());
        // What the file holds after a failed write is not known, so the next Save must write even
        // if the records are unchanged.
        m_savedKnown = false;
        return false;
    }
    m_savedBytes = std::move(bytes);
    m_savedKnown = true;
    return true;
}

bool CTarifProtocolMap::Export(const std::filesystem::path& folder)
{
    std::string error;
    if (!tariff::WriteWholeFile(FileIn(folder), Serialize(m_records), error)) {
        m_error = error;
        return false;
    }
    return true;
}

// The pointer stays good while other records are added or removed, since the vector holds owning
// pointers and not the records themselves. It dies when its own record is erased or Load replaces
// the records.
CTarifProtocol* CTarifProtocolMap::Lookup(const std::string& id) const
{
    for (const auto& [key, record] : m_records) {
        if (key == id)
            return record.get();
    }
    return nullptr;
}

void CTarifProtocolMap::SetAndSave(const std::string& id, const CTarifProtocol& record)
{
    if (CTarifProtocol* existing = Lookup(id))
        *existing = record;
    else
        m_records.emplace_back(id, std::make_unique<CTarifProtocol>(record));
    // The record stays in memory if this fails; the next Save tries again.
    Save();
}

std::vector<std::pair<std::string, CTarifProtocol>> CTarifProtocolMap::Values() const
{
    std::vector<std::pair<std::string, CTarifProtocol>> values;
    values.reserve(m_records.size());
    for (const auto& [id, record] : m_records)
        values.emplace_back(id, *record);
    return values;
}

void CTarifProtocolMap::Restore(const std::vector<std::pair<std::string, CTarifProtocol>>& values)
{
    std::erase_if(m_records, [&](const Record& r) {
        return std::none_of(values.begin(), values.end(), [&](const auto& v) { return v.first == r.first; });
    });
    for (const auto& [id, value] : values) {
        if (CTarifProtocol* record = Lookup(id))
            *record = value;
        else
            m_records.emplace_back(id, std::make_unique<CTarifProtocol>(value));
    }
}

bool CTarifProtocolMap::RemoveEntry(const std::string& id)
{
    if (id.empty())
        return false;
    // The tariff's own figures are reset even when there is no record for the id.
    if (m_pOwner) {
        if (CTarif* tarif = m_pOwner->FindTarif(id)) {
            tarif->SetCalls(0);
            tarif->SetOnlineMinutes(0);
            tarif->SetResetDay(1);
            tarif->SetPeriodEnd(COleDateTime());
            tarif->SetRegistrationDate(COleDateTime());
        }
    }
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const Record& r) { return r.first == id; });
    bool removed = it != m_records.end();
    if (removed)
        m_records.erase(it);
    Save();
    return removed;
}
