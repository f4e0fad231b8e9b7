// The cost log as a crash, a full disk or an edit may leave it: every
// reader walks it, and a record appended the way the log appends one must
// read back whole after all the records that were there, which keep their
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tariff/BillLogMerge.h"
#include "tariff/BillSum.h"
#include "tariff/Rechnungseintrag.h"

namespace {

std::vector<BillRecord> ReadAll(std::string_view log, BillLogReader& reader)
{
    std::vector<BillRecord> records;
    BillRecord record;
    while (reader.Next(record))
        records.push_back(record);
    return records;
}

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string log(reinterpret_cast<const char*>(data), size);
    SumBillRecords(log, COleDateTime(2000, 1, 1, 0, 0, 0), COleDateTime(2030, 1, 1, 0, 0, 0));
    std::vector<std::string> split;
    if (SplitBillLog(log, split))
        MergeBillRecords(split, split);

    BillLogReader reader(log);
    const std::vector<BillRecord> before = ReadAll(log, reader);
    std::string appended = log;
    std::string closer;
    if (reader.IsCutOff()) {
        const std::string_view rest = std::string_view(log).substr(reader.Consumed());
        if (IsStartOfBillRecord(rest))
            appended.resize(reader.Consumed());
        else
            closer = BillRecordCloser(rest);
    }
    BillRecord mine;
    mine.tag = kBillRecordTag;
    mine.start = "12/24/2026 18:0:0";
    mine.duration = "00:01:00";
    mine.hasBillCode = true;
    mine.billCode = "0";
    mine.name = "Fuzz";
    mine.interval = "60";
    mine.price = "1.5";
    mine.fee = "0";
    mine.cost = "0.015";
    mine.number = "0190";
    std::string text = closer + FormatBillRecord(mine);
    ScrambleBillRecord(text);
    appended += text;

    BillLogReader again(appended);
    const std::vector<BillRecord> after = ReadAll(appended, again);
    Check(!again.IsCutOff());
    Check(after.size() >= before.size() + 1);
    for (size_t i = 0; i < before.size(); ++i)
        Check(after[i].start == before[i].start && after[i].cost == before[i].cost &&
              after[i].name == before[i].name);
    const BillRecord& last = after.back();
    Check(last.start == mine.start && last.cost == mine.cost && last.name == mine.name &&
          last.number == mine.number);
    return 0;
}
