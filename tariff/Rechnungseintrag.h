#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/OleDateTime.h"

// One record of the cost log "rechnung.log": its fields, how they are
// scrambled, read back, and how the money in them is added up. Shared by
// the log itself, the bill and the log's export and merge.
//
// A record is a run of fields, each ended by ';', without line breaks. The
// program writes twelve fields; older logs hold eleven (no bill code) and
// may be in clear. Every byte but ';' of a written record is XORed with
// kBillScrambleValue.

// Chosen so that nothing the writer puts into a record scrambles to ';' or to
// a zero byte: digits, "/: .-", the letters of "default" and the marker
// 0xAA are all safe, and the two bytes that are not (this value and this
// value XOR ';') are blanked out of the free-text fields before writing.
inline constexpr unsigned char kBillScrambleValue = 0xAB;
// The first byte of the bill-code field, by which a reader tells the
// twelve-field form.
inline constexpr unsigned char kBillCodeMarker = 0xAA;
inline constexpr char kBillRecordTag[] = "default";

// XORs every byte except ';'.
void ScrambleBillRecord(std::string& record);
// XORs a zero-terminated field in place.
void DescrambleBillField(char* field);

// The tariff name and dial-in number come from a downloaded file: ';',
// control bytes, the code page's unassigned bytes and the two bytes that
// would scramble to 0 or ';' become blanks, so one record can never shift
// the fields of the log. Windows-1252 in, Windows-1252 out.
std::string SanitizeBillText(std::string_view cp1252);

// The fields of one record, descrambled, as the log holds them
// (Windows-1252 bytes). An eleven-field record has no bill code.
struct BillRecord {
    bool plain = false;        // field 0 read "default" in clear
    bool hasBillCode = false;  // the twelve-field form
    std::string tag;
    std::string start;     // "month/day/year hour:minute:second", no leading zeros
    std::string duration;  // "hh:mm:ss", hours in total
    std::string billCode;  // the decimal code, without its marker byte
    std::string name;
    std::string interval;  // billing interval, seconds
    std::string price;     // cents per minute
    std::string fee;       // dial-in fee, cents
    std::string cost;      // euro
    std::string reserved1;
    std::string reserved2;
    std::string number;
    // Where the record lies in the log, as stored.
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The fields of one record as stored (still scrambled unless plain), in
// the order of BillRecord; an eleven-field record has an empty bill code.
// Views into the log: for readers that need only a few fields.
struct StoredBillFields {
    enum Field { kTag, kStart, kDuration, kBillCode, kName, kInterval, kPrice, kFee, kCost, kReserved1, kReserved2,
                 kNumber, kCount };
    std::string_view field[kCount];
    bool plain = false;
    bool hasBillCode = false;
    std::size_t offset = 0;
    std::size_t length = 0;

    // The field in clear (its marker byte kept for the bill code).
    std::string Clear(Field f) const;
    // The same into a buffer the caller keeps, so a walk over a long log
    // allocates nothing.
    void Clear(Field f, std::string& out) const;
};

// Walks the records of a log in file order.
class BillLogReader {
public:
    explicit BillLogReader(std::string_view log) : m_log(log) {}

    // Like Next, but leaves the fields where they are.
    bool NextStored(StoredBillFields& record);

    // The next complete record; false at the end of the log. A record cut
    // off by the end of the log (a crash during its append) is not returned:
    // IsCutOff tells it, and everything before it is still read.
    bool Next(BillRecord& record);
    bool IsCutOff() const { return m_cutOff; }
    // Bytes of the complete records read so far.
    std::size_t Consumed() const { return m_pos; }
    // The length of the cut-off piece (0 when there is none).
    std::size_t CutOffBytes() const { return m_cutOff ? m_log.size() - m_pos : 0; }

private:
    std::string_view m_log;
    std::size_t m_pos = 0;
    bool m_cutOff = false;
};

// Whether the bytes (as stored) are the beginning of a record and no more:
// its tag, or a piece of it, first, no second tag after it, and too few
// fields for a whole record. Such bytes at the end of a log are a record
// cut off by a crash; anything else there is not, and must not be cut.
bool IsStartOfBillRecord(std::string_view stored);
// The empty fields that, written after these bytes at the end of a log,
// let a reader finish them as a record of their own, so that what is
// written next begins a record for every reader. Empty for no bytes.
std::string BillRecordCloser(std::string_view stored);

// The twelve-field text of a record in clear, each field ended by ';'
// (the eleven-field form when it has no bill code). Scramble it to store it.
std::string FormatBillRecord(const BillRecord& record);

// "%d/%d/%d %d:%d:%d": month, day, year, hour, minute, second.
std::string FormatBillStart(const COleDateTime& start);
// Hours in total with at least two digits, then minutes and seconds.
std::string FormatBillDuration(int64_t seconds);
// "%f" cut (not rounded) after `places` digits behind the point.
std::string FormatCutDecimal(double value, int places);

// Parses the start field (each part read like atoi); the date is invalid
// when the parts do not make one.
COleDateTime ParseBillStart(std::string_view start);
// The start as the bill shows it: day.month.year hour:minute:second, every
// one-digit part with a leading 0, the year as stored.
std::string ShowBillStart(std::string_view start);

// Money is added as whole billionths of a euro, so that sums are exact for
// every cost a record can hold (doubles lose a cent now and then).
// None when the field holds anything but digits, '.' and '-'; otherwise
// the value of its leading number, like atof.
std::optional<int64_t> ParseBillCost(std::string_view cost);
inline constexpr int64_t kNanoPerEuro = 1000000000;
// sum + cost, held at the ends of the range instead of overflowing (a
// hostile log must not wrap a sum around).
int64_t AddBillCosts(int64_t sum, int64_t cost);

// The cents of a sum as the cost page shows them: 1 for a sum above 0 and
// below a cent; else the whole thousandths, with 10 added when their last
// digit is 5 or more, divided by 10.
int64_t BillSumToCents(int64_t nanoEuro);
// A total as the bill prints it: above 0 and below a cent shows 0.01, any
// other total has 0.005 added and is cut after two digits behind the point.
std::string FormatBillTotal(int64_t nanoEuro);

// The sum in cents of the records of a log whose start lies from `from` to
// `to` inclusive, or -1 when a record has a start that is no date or a cost
// that is no number. A record cut off at the end of the log is left out.
double SumBillLog(std::string_view log, const COleDateTime& from, const COleDateTime& to);
