#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/OleDateTime.h"
#include "tariff/Protokoll.h"

class CTarif;

// One row of the bill grouped by provider, the texts as shown.
struct Rechnungssortierung {
    std::string start;
    std::string duration;
    std::string interval;
    std::string price;
    std::string fee;
    std::string name;
    std::string number;
    std::string cost;
};

// The cost log "rechnung.log" of the per-user data folder: one scrambled
// record per dialed line of a connection, the cost sums of any period, and
// the HTML bill "rechnung.html" beside it. Used on the user-interface thread.
class CRechnungsprotokoll : public CProtokoll {
public:
    // Where the data folder is; asked at every use, as the settings answer it.
    using DataFolderSource = std::function<std::string()>;
    explicit CRechnungsprotokoll(DataFolderSource dataFolder);
    explicit CRechnungsprotokoll(const std::filesystem::path& dataFolder);

    // What a record takes of a tariff; 60, 0 and 0 (and empty texts) when there is none.
    struct TarifBillValues {
        std::string name;    // Windows-1252, as the log holds it
        std::string number;  // Windows-1252
        int pulse = 60;
        float price = 0;
        float dialInFee = 0;
    };
    static TarifBillValues GetTarifBillValues(const CTarif* tarif);

    // One line's billing as the live connection measured it: the seconds
    // come from a clock that neither daylight saving nor a change of the
    // clock moves; the start is the local time the record shows.
    struct BilledLine {
        COleDateTime start;
        int64_t seconds = 0;
        int pulse = 60;
        double pricePerMinute = 0;
    };
    // Writes the record of the line under the tariff (name, number and
    // dial-in fee; the fee only when the line did not continue after a rate
    // change). False when nothing was written.
    bool AddEintrag(const std::string& tarifId, const BilledLine& line, int billCode, const CTarif* tarif,
                    bool rateChanged);

    // Writes the record of one line: its billing from start to end at the
    // price (cents per minute) under the tariff; the dial-in fee counts only
    // when the line did not continue after a rate change. False when nothing
    // was written (the user has been told when the file refused it).
    bool AddEintrag(const std::string& tarifId, const COleDateTime& start, const COleDateTime& end, int billCode,
                    const CTarif* tarif, bool rateChanged, double pricePerMinute);

    // The costs of the records that started from `from` to `to` inclusive,
    // in cents; 0 for a missing log (which is then created), -1 when a
    // record is damaged.
    double GetBetrag(const COleDateTime& from, const COleDateTime& to);

    // Writes the bill of the period and opens it in the program associated
    // with HTML files. False when a damaged record stopped it or a file could
    // not be read or written; the page is then not shown, and
    // GetBillFailure tells which.
    bool GetRechnung(const COleDateTime& from, const COleDateTime& to);
    enum class BillFailure { kNone, kDamagedRecord, kLogUnreadable, kBillUnwritable };
    BillFailure GetBillFailure() const { return m_billFailure; }
    // What to tell the user of a file that stopped the bill (empty for a
    // damaged record, which the caller tells in its own words): the log
    // itself is sound then, and must not be taken for a damaged one.
    std::string GetBillFailureText() const;
    void SetSortByProvider(bool byProvider) { m_sortByProvider = byProvider; }
    bool GetSortByProvider() const { return m_sortByProvider; }

    void SetHtmlPath();
    const std::string& GetHtmlPath() const { return m_htmlPath; }
    // The log's file, in the data folder.
    std::string GetLogPath() const;

private:
    // The texts of the string table the bill is made of, read once per bill.
    using Pieces = std::map<int, std::string>;

    // Sets the log's path from the data folder; false when there is no folder.
    bool UseLogPath();
    // Makes the next record start where a reader expects one: a record left
    // half-written by a crash is cut off; anything else after the last
    // whole record is kept, and the text returned (empty fields) closes it
    // so that the record written after it is read as one.
    std::string SealLogEnd();

    void AddBillPeriodHeading(const COleDateTime& from, const COleDateTime& to);
    void AddColumnHeadings();
    void AddProviderHeading(const std::string& name);
    bool BuildRechnung(const COleDateTime& from, const COleDateTime& to);
    void AddChronologicalRow(const Rechnungssortierung& row, int rowNumber);
    void AddProviderRows(const COleDateTime& from, const COleDateTime& to);
    void AddProviderTotalRow(const std::string& label, const std::string& amount);
    void AddEmptyProviderPage(const COleDateTime& from, const COleDateTime& to);
    void AddClosingNotes();

    std::string m_html;
    bool m_sortByProvider = false;
    DataFolderSource m_dataFolder;
    std::string m_htmlPath;
    std::vector<Rechnungssortierung> m_sortRows;
    Pieces m_pieces;
    BillFailure m_billFailure = BillFailure::kNone;
};
