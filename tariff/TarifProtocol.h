#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OleDateTime.h"

class CTarifModul;
class TarifSettings;

// The usage of one provider in its current free-minute period.
class CTarifProtocol {
public:
    const COleDateTime& GetPeriodEnd() const { return m_periodEnd; }
    int32_t GetResetDay() const { return m_resetDay; }
    int32_t GetCalls() const { return m_calls; }
    int32_t GetMinutes() const { return m_minutes; }

    void SetPeriodEnd(const COleDateTime& end) { m_periodEnd = end; }
    // Kept within 1 to 31.
    void SetResetDay(int32_t day);
    // Negative values give 0.
    void SetCalls(int32_t calls);
    void SetMinutes(int32_t minutes);

    bool operator==(const CTarifProtocol&) const = default;

private:
    // The archive reads the fields as stored, unmended.
    friend class CTarifProtocolMap;

    COleDateTime m_periodEnd;  // value 0: not yet set
    int32_t m_resetDay = 1;
    int32_t m_calls = 0;
    int32_t m_minutes = 0;
};

// The free-minute records of every provider, by tariff id, kept in
// "free.log" in the program folder across runs. The file is the class
// library's archive of a string-to-object map of "CTarifProtocol" objects.
class CTarifProtocolMap {
public:
    using Record = std::pair<std::string, std::unique_ptr<CTarifProtocol>>;
    static constexpr const char* kFileName = "free.log";
    // Where a damaged live log is moved so that nothing of it is lost.
    static constexpr const char* kDamagedFileName = "free.log.bad";

    CTarifProtocolMap();
    ~CTarifProtocolMap();
    CTarifProtocolMap(const CTarifProtocolMap&) = delete;
    CTarifProtocolMap& operator=(const CTarifProtocolMap&) = delete;

    // The program folder comes from here (the platform's when none is set).
    void SetSettings(TarifSettings* settings) { m_pSettings = settings; }
    // The module whose tariffs a removed record clears (Load sets it too).
    void SetOwner(CTarifModul* owner) { m_pOwner = owner; }

    // Drops every record and reads "free.log" of the folder (empty: the
    // program folder). True when records were read. A live log (program
    // folder) that cannot be read is moved aside to "free.log.bad" and the
    // log starts empty; GetError says why.
    bool Load(CTarifModul* owner, const std::filesystem::path& folder = {});
    // Writes the program folder's "free.log" whole; a failure is traced.
    bool Save();
    // Writes "free.log" into the folder; false on any error.
    bool Export(const std::filesystem::path& folder);

    CTarifProtocol* Lookup(const std::string& id) const;
    // Stores a copy (replacing an earlier record of the id) and saves.
    void SetAndSave(const std::string& id, const CTarifProtocol& record);
    // Removes the record, clears the tariff's period values and saves; true
    // when there was a record.
    bool RemoveEntry(const std::string& id);

    // In file order; new ids go at the end.
    const std::vector<Record>& GetRecords() const { return m_records; }
    // The values of every record, and back: Restore gives the records of the
    // ids it is handed those values again (in place, so pointers to them
    // stay good) and drops the records of every other id. Nothing is saved.
    std::vector<std::pair<std::string, CTarifProtocol>> Values() const;
    void Restore(const std::vector<std::pair<std::string, CTarifProtocol>>& values);
    // The live log's file: "free.log" of the program folder.
    std::filesystem::path LiveFile() const { return FileIn(ProgramFolder()); }
    const std::string& GetError() const { return m_error; }

    // The archive bytes of the records, and back. Parse answers false with a
    // reason for anything but a whole, well-formed archive.
    static std::string Serialize(const std::vector<Record>& records);
    static bool Parse(std::string_view bytes, std::vector<Record>& records, std::string& error);
    // "free.log" of the folder.
    static std::filesystem::path FileIn(const std::filesystem::path& folder);

private:
    std::filesystem::path ProgramFolder() const;

    CTarifModul* m_pOwner = nullptr;
    TarifSettings* m_pSettings = nullptr;
    std::vector<Record> m_records;
    std::string m_error;
    // What the program folder's file holds, as far as this log knows: a
    // save that would write the same bytes again is skipped while the file
    // is there.
    std::string m_savedBytes;
    bool m_savedKnown = false;
};
