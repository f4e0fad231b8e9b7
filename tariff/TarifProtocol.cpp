#include "tariff/TarifProtocol.h"

#include <algorithm>
#include <system_error>

#include "foundation/Trace.h"
#include "platform/Env.h"
#include "platform/Text.h"
#include "tariff/DataFile.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "tariff/TarifSettings.h"

namespace {

constexpr const char* kClassName = "CTarifProtocol";
constexpr uint16_t kSchema = 1;
// Object tags of the class library's archive.
constexpr uint16_t kNullTag = 0x0000;
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
constexpr uint32_t kBigClassTag = 0x80000000u;

void Put16(std::string& out, uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutCount(std::string& out, std::size_t n)
{
    if (n < 0xFFFF) {
        Put16(out, static_cast<uint16_t>(n));
    } else {
        Put16(out, 0xFFFF);
        Put32(out, static_cast<uint32_t>(n));
    }
}

// A string of the archive: its length in one, three or seven bytes, then
// its bytes (Windows-1252 on disk).
void PutString(std::string& out, std::string_view bytes)
{
    std::size_t n = bytes.size();
    if (n < 0xFF) {
        out += static_cast<char>(n);
    } else if (n < 0xFFFE) {
        out += '\xFF';
        Put16(out, static_cast<uint16_t>(n));
    } else {
        out += '\xFF';
        Put16(out, 0xFFFF);
        Put32(out, static_cast<uint32_t>(n));
    }
    out += bytes;
}

class ArchiveReader {
public:
    explicit ArchiveReader(std::string_view in) : m_in(in) {}

    bool Get8(uint8_t& v)
    {
        if (m_pos >= m_in.size())
            return Fail("cut off");
        v = static_cast<uint8_t>(m_in[m_pos++]);
        return true;
    }
    bool Get16(uint16_t& v)
    {
        uint8_t a = 0, b = 0;
        if (!Get8(a) || !Get8(b))
            return false;
        v = static_cast<uint16_t>(a | (b << 8));
        return true;
    }
    bool Get32(uint32_t& v)
    {
        uint16_t a = 0, b = 0;
        if (!Get16(a) || !Get16(b))
            return false;
        v = a | (static_cast<uint32_t>(b) << 16);
        return true;
    }
    bool GetInt(int32_t& v)
    {
        uint32_t u = 0;
        if (!Get32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool GetCount(uint32_t& n)
    {
        uint16_t small = 0;
        if (!Get16(small))
            return false;
        if (small != 0xFFFF) {
            n = small;
            return true;
        }
        return Get32(n);
    }
    bool GetString(std::string& bytes)
    {
        uint8_t small = 0;
        if (!Get8(small))
            return false;
        uint32_t n = small;
        if (small == 0xFF) {
            uint16_t mid = 0;
            if (!Get16(mid))
                return false;
            n = mid;
            if (mid == 0xFFFE)
                return Fail("wide-character string");
            if (mid == 0xFFFF && !Get32(n))
                return false;
        }
        if (m_in.size() - m_pos < n)
            return Fail("cut off");
        bytes.assign(m_in.substr(m_pos, n));
        m_pos += n;
        return true;
    }
    bool GetDate(COleDateTime& date)
    {
        if (!ArchiveLoadDateTime(m_in, m_pos, date))
            return Fail(m_in.size() - m_pos < kOleDateTimeArchiveSize ? "cut off" : "bad date status");
        return true;
    }
    bool Fail(const std::string& why)
    {
        if (m_error.empty())
            m_error = why + " at byte " + std::to_string(m_pos);
        return false;
    }
    bool AtEnd() const { return m_pos == m_in.size(); }
    std::size_t Position() const { return m_pos; }
    const std::string& Error() const { return m_error; }

private:
    std::string_view m_in;
    std::size_t m_pos = 0;
    std::string m_error;
};

// The object tag in front of each record: the class description the first
// time, a reference to it afterwards.
bool ReadObjectTag(ArchiveReader& in, bool& classSeen)
{
    uint16_t tag = 0;
    if (!in.Get16(tag))
        return false;
    if (tag == kNewClassTag) {
        uint16_t schema = 0, length = 0;
        std::string name;
        if (!in.Get16(schema) || !in.Get16(length))
            return false;
        for (uint16_t i = 0; i < length; ++i) {
            uint8_t c = 0;
            if (!in.Get8(c))
                return false;
            name += static_cast<char>(c);
        }
        if (name != kClassName)
            return in.Fail("class \"" + name + "\" instead of " + kClassName);
        if (schema != kSchema)
            return in.Fail("schema " + std::to_string(schema) + " of " + kClassName);
        if (classSeen)
            return in.Fail("class described twice");
        classSeen = true;
        return true;
    }
    uint32_t classIndex = 0;
    if (tag == kBigObjectTag) {
        uint32_t big = 0;
        if (!in.Get32(big))
            return false;
        if (!(big & kBigClassTag))
            return in.Fail("reference to an earlier object");
        classIndex = big & ~kBigClassTag;
    } else if (tag & kClassTag) {
        classIndex = tag & ~kClassTag;
    } else {
        return in.Fail(tag == kNullTag ? "empty record" : "reference to an earlier object");
    }
    // The class is the first thing the archive stores, so it has index 1.
    if (!classSeen || classIndex != 1)
        return in.Fail("unknown class reference");
    return true;
}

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
        PutString(out, platform::Utf8ToCp1252(id));
        if (first) {
            Put16(out, kNewClassTag);
            Put16(out, kSchema);
            Put16(out, static_cast<uint16_t>(std::char_traits<char>::length(kClassName)));
            out += kClassName;
            first = false;
        } else {
            Put16(out, kClassTag | 1);
        }
        ArchiveStoreDateTime(out, record->GetPeriodEnd());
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
    if (bytes.empty())
        return true;
    ArchiveReader in(bytes);
    uint32_t count = 0;
    bool classSeen = false;
    std::vector<Record> read;
    bool ok = in.GetCount(count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        std::string key;
        COleDateTime end;
        int32_t minutes = 0, resetDay = 0, calls = 0;
        ok = in.GetString(key) && ReadObjectTag(in, classSeen) && in.GetDate(end) && in.GetInt(minutes) &&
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
    return !m_records.empty();
}

bool CTarifProtocolMap::Save()
{
    std::string bytes = Serialize(m_records);
    std::filesystem::path file = FileIn(ProgramFolder());
    std::error_code ec;
    if (m_savedKnown && bytes == m_savedBytes && std::filesystem::exists(file, ec))
        return true;
    std::string error;
    if (!tariff::WriteWholeFile(file, bytes, error)) {
        TraceMessage("free.log nicht gespeichert: %s", error.c_str());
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
    Save();
}

bool CTarifProtocolMap::RemoveEntry(const std::string& id)
{
    if (id.empty())
        return false;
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
