/*
 * Keeps which tariffs are assigned to which dial-up entry, both in a file of "id=value;" records
 * and in a list in memory. Load fills the list and marks the tariffs found as registered, Add
 * extends file and list, and Remove rewrites the file and loads it again. Records are split and
 * joined as raw Windows-1252 bytes, and text is converted to or from UTF-8 only where it enters or
 * leaves them. File failures leave their reason in m_error and in the trace.
 */
#include "tariff/Zuordnung.h"

#include <system_error>

#include "foundation/Trace.h"
#include "platform/Env.h"
#include "platform/Text.h"
#include "tariff/DataFile.h"
#include "tariff/Numbers.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "tariff/TarifProtocol.h"
#include "tariff/TarifSettings.h"

namespace fs = std::filesystem;

namespace {

// These characters end an id, a record and an entry name in the file, so a text holding one would
// be split differently when read back.
bool HoldsSeparator(const std::string& text)
{
    return text.find_first_of("=;|") != std::string::npos;
}

bool OnlyBlanks(std::string_view text)
{
    return platform::TrimBlanks(text).empty();
}

}  // namespace

// A folder set on the object wins over the settings, and these over the platform's answer. The
// file, its backup and the damaged copy all take their folder from here, so they lie side by side.
fs::path CZuordnung::Folder() const
{
    if (!m_folder.empty())
        return m_folder;
    if (m_pTarifModul && m_pTarifModul->GetSettings())
        return m_pTarifModul->GetSettings()->GetProgramFolder();
    return platform::ProgramFolder();
}

fs::path CZuordnung::GetFilePath() const
{
    return Folder() / kFileName;
}

// Writes day first and without padding, so 5 March 2004 becomes "5/3/2004 0:0:0". The time of day
// is dropped.
std::string CZuordnung::FormatDate(const COleDateTime& date)
{
    return std::to_string(date.GetDay()) + "/" + std::to_string(date.GetMonth()) + "/" +
           std::to_string(date.GetYear()) + " 0:0:0";
}

COleDateTime CZuordnung::ParseDate(const std::string& text)
{
    // d/m/y with an optional h:m[:s], as the store writes it; other forms
    // go to the general date parser.
    int parts[6] = {0, 0, 0, 0, 0, 0};
    // Counts the separators passed, which is also the index of the number being read. "5/3/2004
    // 0:0:0" ends with count 5 and parts 5, 3, 2004, 0, 0, 0.
    int count = 0;
    bool digits = false;
    std::string_view t = platform::TrimBlanks(text);
    bool ours = !t.empty();
    for (std::size_t i = 0; i < t.size() && ours; ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            // Checked before the next digit is added, so a part reaches 999999 at most and cannot
            // overflow.
            if (count >= 6 || parts[count] > 99999) {
                ours = false;
                break;
            }
            parts[count] = parts[count] * 10 + (c - '0');
            digits = true;
            continue;
        }
        // The count fixes which separator may come next: two slashes, one blank, then up to two
        // colons. Requiring a digit before each one refuses empty parts such as "5//2004".
        bool separatorFits = (c == '/' && count < 2) || (c == ' ' && count == 2) || (c == ':' && count >= 3 && count < 5);
        if (!digits || !separatorFits) {
            ours = false;
            break;
        }
        ++count;
        digits = false;
    }
    // Two separators are a date alone, four add h:m and five h:m:s. Three would be an hour without
    // minutes, which is left to the general parser.
    ours = ours && digits && (count == 2 || count >= 4);
    COleDateTime date;
    if (ours) {
        date.SetDateTime(parts[2], parts[1], parts[0], parts[3], parts[4], parts[5]);
        return date;
    }
    if (!date.ParseDateTime(t))
        date.SetStatus(COleDateTime::invalid);
    return date;
}

// Returns false when something other than blanks follows the last complete record; the records
// before it are still delivered. "a=1;b=2" gives the record a with value 1 and false.
bool CZuordnung::SplitRecords(const std::string& bytes, std::vector<RawRecord>& records)
{
    records.clear();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t equals = bytes.find('=', pos);
        // The search starts behind the equals sign, so a value may itself contain one.
        std::size_t end = equals == std::string::npos ? std::string::npos : bytes.find(';', equals + 1);
        if (end == std::string::npos)
            return OnlyBlanks(std::string_view(bytes).substr(pos));
        records.push_back({bytes.substr(pos, equals - pos), bytes.substr(equals + 1, end - equals - 1)});
        pos = end + 1;
    }
    return true;
}

std::string CZuordnung::JoinRecords(const std::vector<RawRecord>& records)
{
    std::string bytes;
    for (const auto& r : records)
        bytes += r.id + "=" + r.value + ";";
    return bytes;
}

// Copies rather than moves, so the file stays in place until it is rewritten. An earlier damaged
// copy is overwritten. Callers give up on false, because rewriting would then lose the cut-off
// rest for good.
bool CZuordnung::KeepDamaged(const fs::path& from)
{
    std::error_code ec;
    fs::path aside = Folder() / kDamagedFileName;
    fs::copy_file(from, aside, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        m_error = aside.string() + ": " + ec.message();
        TraceMessage("Gavro.dat: beschaedigte Datei nicht gesichert: %s", m_error.c_str());
        return false;
    }
    TraceMessage("Gavro.dat: abgeschnittener Eintrag, Datei gesichert als %s", aside.c_str());
    return true;
}

bool CZuordnung::Rewrite(const std::vector<RawRecord>& records)
{
    std::string error;
    if (tariff::WriteWholeFile(GetFilePath(), JoinRecords(records), error))
        return true;
    m_error = error;
    TraceMessage("Gavro.dat nicht geschrieben: %s", error.c_str());
    return false;
}

// A missing file counts as an empty list and succeeds. With a cut-off last record the complete
// ones are still taken over, but the result is false and m_error says why.
bool CZuordnung::Load()
{
    m_entries.clear();
    m_error.clear();
    fs::path file = GetFilePath();
    fs::path backup = Folder() / kBackupFileName;
    if (int removed = tariff::RemoveStaleTemporaries(file))
        TraceMessage("Gavro.dat: %d verwaiste Zwischendateien entfernt", removed);
    std::error_code ec;
    if (!fs::exists(file, ec) && fs::exists(backup, ec)) {
        // A removal stopped between putting the file aside and writing the
        // new one: the backup is the last whole state.
        fs::rename(backup, file, ec);
        TraceMessage("Gavro.dat aus Gavro.sic wiederhergestellt%s", ec ? " (fehlgeschlagen)" : "");
        // When the backup cannot be renamed, it is read where it lies.
        if (ec)
            file = backup;
    }
    if (!fs::exists(file, ec))
        return true;

    std::string bytes;
    if (!tariff::ReadWholeFile(file, bytes, m_error)) {
        TraceMessage("Gavro.dat nicht lesbar: %s", m_error.c_str());
        return false;
    }
    std::vector<RawRecord> records;
    bool whole = SplitRecords(bytes, records);
    if (!whole) {
        m_error = file.string() + ": the last record is cut off";
        TraceMessage("Gavro.dat: letzter Eintrag abgeschnitten");
    }
    if (!m_pTarifModul)
        return whole;
    for (const auto& r : records) {
        std::string id = platform::Cp1252ToUtf8(r.id);
        CTarif* tarif = m_pTarifModul->FindTarif(id);
        // A record whose id the module does not know is left out of the list but stays in the
        // file.
        if (!tarif)
            continue;
        tarif->SetRegistered(true);
        std::size_t bar = r.value.find('|');
        RASZuordnung entry;
        entry.m_tarifId = id;
        // A value without a bar is a date alone, and the entry name stays empty.
        if (bar == std::string::npos) {
            entry.m_assignedDate = ParseDate(r.value);
        } else {
            entry.m_rasEntryName = platform::Cp1252ToUtf8(r.value.substr(0, bar));
            entry.m_assignedDate = ParseDate(r.value.substr(bar + 1));
        }
        m_entries.push_back(std::move(entry));
    }
    return whole;
}

bool CZuordnung::AppendRecord(const std::string& tarifId, const std::string& value)
{
    // The path is set before each append because the folder is worked out anew on every call.
    SetPath(GetFilePath().string());
    if (Append(platform::Utf8ToCp1252(tarifId) + "=" + platform::Utf8ToCp1252(value) + ";"))
        return true;
    m_error = GetPath() + ": the record could not be appended";
    TraceMessage("Gavro.dat: Eintrag nicht angehaengt");
    return false;
}

// The list is extended only after the file has been written, so a failed call leaves the list as
// it was.
bool CZuordnung::Add(const std::string& tarifId, const std::string& entryName, const COleDateTime& date)
{
    m_error.clear();
    if (HoldsSeparator(tarifId) || HoldsSeparator(entryName)) {
        m_error = "an id or entry name must not hold \"=\", \";\" or \"|\"";
        return false;
    }
    std::string value = entryName + "|" + FormatDate(date);
    fs::path file = GetFilePath();
    std::string bytes;
    std::string error;
    std::vector<RawRecord> records;
    std::error_code ec;
    // This branch is taken only for a file that was read and found cut off. Its complete records
    // are then in the vector and are written back with the new one behind them.
    if (fs::exists(file, ec) && tariff::ReadWholeFile(file, bytes, error) && !SplitRecords(bytes, records)) {
        // Appending behind a cut-off record would fuse the two.
        if (!KeepDamaged(file))
            return false;
        records.push_back({platform::Utf8ToCp1252(tarifId), platform::Utf8ToCp1252(value)});
        if (!Rewrite(records))
            return false;
    } else if (!AppendRecord(tarifId, value)) {
        return false;
    }
    m_entries.push_back({tarifId, entryName, date});
    return true;
}

// The first entry with the id answers. Without one the result is the text "null" and the date is
// left untouched.
std::string CZuordnung::Lookup(const std::string& tarifId, COleDateTime& date) const
{
    for (const auto& e : m_entries) {
        if (e.m_tarifId == tarifId) {
            date = e.m_assignedDate;
            return e.m_rasEntryName;
        }
    }
    return "null";
}

// The old file is first renamed to the backup, then the remaining records are written. If the
// program stops in between, the next Load finds only the backup and restores it.
bool CZuordnung::Remove(const std::string& tarifId)
{
    fs::path file = GetFilePath();
    fs::path backup = Folder() / kBackupFileName;
    std::error_code ec;
    bool ok = true;
    if (fs::exists(file, ec)) {
        std::string bytes;
        if (!tariff::ReadWholeFile(file, bytes, m_error)) {
            TraceMessage("Gavro.dat nicht lesbar: %s", m_error.c_str());
            return false;
        }
        std::vector<RawRecord> records;
        bool whole = SplitRecords(bytes, records);
        // The rewrite keeps complete records only, so a cut-off rest must be saved first.
        if (!whole && !KeepDamaged(file))
            return false;
        fs::rename(file, backup, ec);
        if (ec) {
            m_error = backup.string() + ": " + ec.message();
            TraceMessage("Gavro.sic nicht angelegt: %s", m_error.c_str());
            return false;
        }
        // The records hold the file's encoding, so the id is converted once and compared as bytes.
        // Every record with that id is dropped.
        std::string id = platform::Utf8ToCp1252(tarifId);
        std::vector<RawRecord> kept;
        for (auto& r : records) {
            if (r.id != id)
                kept.push_back(std::move(r));
        }
        ok = Rewrite(kept);
        if (ok)
            fs::remove(backup, ec);
        else
            fs::rename(backup, file, ec);  // the old state, whole
        // Load clears m_error, so the reason of a failed rewrite is held here and put back
        // afterwards.
        std::string error = m_error;
        Load();
        if (!ok)
            m_error = error;
    }
    if (m_pTarifModul)
        m_pTarifModul->GetProtocolMap().RemoveEntry(tarifId);
    return ok;
}
