#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/OleDateTime.h"
#include "tariff/Protokoll.h"

class CTarifModul;

// One assignment of a provider to the phone-book entry made for it.
struct RASZuordnung {
    std::string m_tarifId;
    std::string m_rasEntryName;
    COleDateTime m_assignedDate;  // the registration date; 0 when none
};

// Which phone-book entry belongs to which provider, and since when: the
// file "Gavro.dat" in the program folder, records without line breaks of
// the form  id=entry|day/month/year 0:0:0;  in Windows-1252.
//
// The file is appended to one record per write and rewritten only through
// a temporary file and a rename. While a record is removed the old file is
// kept as "Gavro.sic"; a load that finds only the backup (a crash in
// between) restores it. A file whose last record is cut off is kept as
// "Gavro.dat.bad" before anything rewrites it.
class CZuordnung : public CProtokoll {
public:
    static constexpr const char* kFileName = "Gavro.dat";
    static constexpr const char* kBackupFileName = "Gavro.sic";
    static constexpr const char* kDamagedFileName = "Gavro.dat.bad";

    // Before Load: the records of providers the module's tariff list does
    // not know are not loaded (they stay in the file).
    void SetTarifModul(CTarifModul* modul) { m_pTarifModul = modul; }
    // The folder of the file; by default the program folder of the module's
    // settings, or the platform's without a module.
    void SetFolder(const std::filesystem::path& folder) { m_folder = folder; }

    // Reads the file, marking each assigned tariff as registered. False when
    // the file ends in a cut-off record (the complete ones are loaded) or
    // cannot be read; GetError says why.
    bool Load();
    // Records a new assignment and appends it to the file. Refuses (false)
    // an id or entry name holding "=", ";" or "|", which would break the file.
    bool Add(const std::string& tarifId, const std::string& entryName, const COleDateTime& date);
    // The entry name of the first assignment of the id, or "null" (the date
    // is then left alone).
    std::string Lookup(const std::string& tarifId, COleDateTime& date) const;
    // Removes every record of the id from the file and the provider's
    // free-minute record. False when the file could not be rewritten (it
    // then stays as it was).
    bool Remove(const std::string& tarifId);
    // Appends id=value; to the file in one write.
    bool AppendRecord(const std::string& tarifId, const std::string& value);

    const std::vector<RASZuordnung>& GetEntries() const { return m_entries; }
    const std::string& GetError() const { return m_error; }
    std::filesystem::path GetFilePath() const;

    // "5/3/2006 0:0:0" for 5 March 2006, and back (day first, whatever the
    // locale); a text that is no date gives an invalid date.
    static std::string FormatDate(const COleDateTime& date);
    static COleDateTime ParseDate(const std::string& text);

private:
    struct RawRecord {
        std::string id;     // bytes of the file
        std::string value;  // entry name, "|", date text
    };
    // Splits the file's bytes into records; false when a cut-off record ends it.
    static bool SplitRecords(const std::string& bytes, std::vector<RawRecord>& records);
    static std::string JoinRecords(const std::vector<RawRecord>& records);
    std::filesystem::path Folder() const;
    bool Rewrite(const std::vector<RawRecord>& records);
    bool KeepDamaged(const std::filesystem::path& from);

    CTarifModul* m_pTarifModul = nullptr;
    std::filesystem::path m_folder;
    std::vector<RASZuordnung> m_entries;
    std::string m_error;
};
