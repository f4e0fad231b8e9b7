#include "tariff/BillSum.h"

#include <random>

#include "tests/tariff/RechnungTestSupport.h"

using namespace rechnungtest;

namespace {

// The sum read the plain way, record by record, each start parsed and each
// cost checked on its own: what every faster reading must give.
BillLogSum PlainSum(const std::string& log, const COleDateTime& from, const COleDateTime& to)
{
    BillLogReader reader(log);
    BillRecord record;
    int64_t sum = 0;
    bool damaged = false;
    while (reader.Next(record)) {
        const COleDateTime when = ParseBillStart(record.start);
        const std::optional<int64_t> cost = ParseBillCost(record.cost);
        if (when.GetStatus() != COleDateTime::valid || !cost)
            damaged = true;
        else if (!damaged && from <= when && when <= to)
            sum = AddBillCosts(sum, *cost);
    }
    BillLogSum result;
    result.cents = damaged ? -1 : static_cast<double>(BillSumToCents(sum));
    result.cutOff = reader.IsCutOff();
    result.consumed = reader.Consumed();
    result.cutOffBytes = reader.CutOffBytes();
    return result;
}

// Records as the writer makes them, runs of them on one day, mixed with
// every odd form a log can hold: older and plain records, other tags, long
// names and costs, starts with leading zeros or blanks, days and times that
// do not exist, costs that are no number.
class LogMaker {
public:
    explicit LogMaker(uint32_t seed) : m_random(seed) {}

    std::string Record()
    {
        if (m_dayLeft-- <= 0) {
            m_day = Below(31) + 1;
            m_month = Below(12) + 1;
            m_year = OneIn(10) ? 2008 : 2006;  // 2008 has a 29 February
            m_dayLeft = Below(30);
        }
        std::string start = Part(m_month) + "/" + Part(m_day) + "/" + std::to_string(m_year) + " ";
        static const char* const kOddStarts[] = {"garbage", "", "3/5/2006", "3/5/2006 10:0", " 3/5/2006 10:0:0",
                                                 "3/5/2006 10:0:0 ", "3/5/2006 10::0", "3/5/99 10:0:0"};
        if (OneIn(60))
            start = kOddStarts[Below(std::size(kOddStarts))];
        else
            start += Part(Time(24)) + ":" + Part(Time(60)) + ":" + Part(Time(60));

        static const char* const kOddCosts[] = {"",        "-0.25", "1,5", "0.1x", "12345678901234567.5",
                                                "0.00000000000000000001", "1.2.3", "--1", ".5", "1/2", "0:5"};
        std::string cost = OneIn(40) ? kOddCosts[Below(std::size(kOddCosts))]
                                     : std::to_string(Below(3)) + "." + std::to_string(100 + Below(900)).substr(1);
        static const char* const kNames[] = {"Tarif", "S\xFC"
                                                      "dnetz",
                                             "", "Ein sehr langer Tarifname, der das Feld weit streckt"};
        const std::string name = kNames[OneIn(8) ? Below(std::size(kNames)) : 0];
        const bool plain = OneIn(30);
        std::string record = StoredRecord(start, cost, name, "0190" + std::to_string(Below(1000)), !plain && !OneIn(30));
        if (plain)
            ScrambleBillRecord(record);  // back in clear
        else if (OneIn(80))
            record[0] = static_cast<char>(record[0] ^ 0x20);  // a tag other than "default"
        return record;
    }

    std::string Log(int records)
    {
        std::string log;
        for (int i = 0; i < records; ++i)
            log += Record();
        if (OneIn(4))
            log += Record().substr(0, Below(60));  // cut off by a crash
        return log;
    }

    // A period over the days the records use, from and to at any second.
    std::pair<COleDateTime, COleDateTime> Period()
    {
        const int month = Below(12) + 1;
        COleDateTime from(2006, month, Below(28) + 1, OneIn(2) ? 0 : Below(24), Below(60), Below(60));
        COleDateTime to = from + COleDateTimeSpan(Below(40), Below(24), Below(60), Below(60));
        return {from, to};
    }

    int Below(std::size_t n) { return static_cast<int>(m_random() % n); }
    bool OneIn(int n) { return Below(static_cast<std::size_t>(n)) == 0; }

private:
    // A part of a start: mostly as the writer puts it, now and then with
    // leading zeros.
    std::string Part(int value)
    {
        std::string text = std::to_string(value);
        if (OneIn(50))
            text.insert(0, OneIn(2) ? "0" : "00");
        return text;
    }
    // A time part below `limit`, now and then just beyond it or of three
    // digits.
    int Time(int limit)
    {
        if (OneIn(500))
            return OneIn(2) ? limit : 100 + Below(900);
        return Below(static_cast<std::size_t>(limit));
    }

    std::mt19937 m_random;
    int m_day = 1, m_month = 1, m_year = 2006, m_dayLeft = 0;
};

void ExpectSame(const BillLogSum& got, const BillLogSum& want, const std::string& what)
{
    EXPECT_EQ(got.cents, want.cents) << what;
    EXPECT_EQ(got.cutOff, want.cutOff) << what;
    EXPECT_EQ(got.consumed, want.consumed) << what;
    EXPECT_EQ(got.cutOffBytes, want.cutOffBytes) << what;
}

}  // namespace

TEST_F(CostLogTest, SumsAsTheRecordByRecordReadingDoes)
{
    LogMaker maker(21);
    for (int round = 0; round < 300; ++round) {
        const std::string log = maker.Log(maker.Below(40));
        for (int period = 0; period < 4; ++period) {
            const auto [from, to] = maker.Period();
            const std::string what = "round " + std::to_string(round) + " from " + from.Format("%d.%m.%Y %H:%M:%S") +
                                     " to " + to.Format("%d.%m.%Y %H:%M:%S");
            ExpectSame(SumBillRecords(log, from, to), PlainSum(log, from, to), what);
        }
    }
    // Long logs, read from the file piece by piece: records cross the
    // pieces' ends.
    for (int round = 0; round < 3; ++round) {
        const std::string log = maker.Log(4000);
        WriteLog(log);
        const auto [from, to] = maker.Period();
        const BillLogSum want = PlainSum(log, from, to);
        ExpectSame(*SumBillLogFile(LogFile(), from, to), want, "file " + std::to_string(round));
        EXPECT_EQ(m_log->GetBetrag(from, to), want.cents);
    }
}

TEST_F(CostLogTest, ADamagedRecordGivesMinusOneWhereverItLies)
{
    // A month of good records, and one damaged record put in at several
    // places: first, among records of its own day, last, within the last
    // few records (read without the look-ahead), and around the end of the
    // first piece a file is read in.
    const COleDateTime from(2006, 3, 1, 0, 0, 0), to(2006, 3, 31, 23, 59, 59);
    std::vector<std::string> good;
    std::size_t bytes = 0;
    for (int i = 0; bytes < 300 * 1024; ++i) {
        good.push_back(StoredRecord("3/" + std::to_string(1 + i / 150 % 31) + "/2006 " + std::to_string(i % 24) +
                                        ":" + std::to_string(i % 60) + ":" + std::to_string(i * 7 % 60),
                                    "0.010"));
        bytes += good.back().size();
    }
    std::vector<std::size_t> places = {0, 1, 75, good.size() - 2, good.size() - 1, good.size()};
    std::size_t pieceEnd = 0;
    for (std::size_t at = 0; at < good.size(); ++at) {
        pieceEnd += good[at].size();
        if (pieceEnd >= 256 * 1024) {
            places.insert(places.end(), {at - 1, at, at + 1});
            break;
        }
    }
    const struct {
        const char* what;
        std::string record;
    } damaged[] = {
        {"comma in the cost", StoredRecord("3/1/2006 0:0:0", "0,010")},
        {"hour 24", StoredRecord("3/1/2006 24:0:0", "0.010")},
        {"second 60", StoredRecord("3/1/2006 23:59:60", "0.010")},
        {"30 February", StoredRecord("2/30/2006 10:0:0", "0.010")},
        {"no date", StoredRecord("garbage", "0.010")},
        {"a letter in a plain record", [] {
             std::string plain = StoredRecord("3/1/2006 10:0:0", "0.01O", "Tarif", "0190", false);
             ScrambleBillRecord(plain);
             return plain;
         }()},
    };
    for (const auto& d : damaged) {
        for (std::size_t place : places) {
            std::string log;
            for (std::size_t i = 0; i <= good.size(); ++i) {
                if (i == place)
                    log += d.record;
                if (i < good.size())
                    log += good[i];
            }
            const std::string what = std::string(d.what) + " before record " + std::to_string(place);
            EXPECT_EQ(SumBillLog(log, from, to), -1) << what;
            WriteLog(log);
            EXPECT_EQ(m_log->GetBetrag(from, to), -1) << what;
            EXPECT_EQ(m_log->GetBetrag(COleDateTime(2007, 1, 1, 0, 0, 0), COleDateTime(2007, 2, 1, 0, 0, 0)), -1)
                << what << ", outside the period";
        }
    }
}
