#include "tariff/BillLogMerge.h"

#include <algorithm>
#include <unordered_map>

#include "platform/OleDateTime.h"
#include "tariff/Rechnungseintrag.h"

namespace {

COleDateTime StartOf(const std::string& record)
{
    BillLogReader reader(record);
    BillRecord fields;
    if (!reader.Next(fields))
        return COleDateTime(0.0);
    COleDateTime start = ParseBillStart(fields.start);
    return start;
}

}  // namespace

bool SplitBillLog(std::string_view log, std::vector<std::string>& records)
{
    records.clear();
    BillLogReader reader(log);
    BillRecord record;
    while (reader.Next(record)) {
        if (ParseBillStart(record.start).GetStatus() != COleDateTime::valid)
            return false;
        records.emplace_back(log.substr(record.offset, record.length));
    }
    return !reader.IsCutOff();
}

int CompareBillRecords(const std::string& a, const std::string& b)
{
    if (a == b)
        return 0;
    const COleDateTime startA = StartOf(a);
    const COleDateTime startB = StartOf(b);
    if (startA.GetStatus() != COleDateTime::valid || startB.GetStatus() != COleDateTime::valid)
        return 2;
    return static_cast<double>(startA) > static_cast<double>(startB) ? 1 : 2;
}

std::vector<std::string> MergeBillRecords(std::vector<std::string> local, const std::vector<std::string>& source)
{
    // The two ISDN channels of a bundled connection leave two records of
    // the very same text. A source record is a copy only while the local
    // log still holds a copy of its text that no other source record matched.
    std::unordered_map<std::string, int> unmatched;
    for (const std::string& record : local)
        ++unmatched[record];
    for (const std::string& record : source) {
        if (int& copies = unmatched[record]; copies > 0) {
            --copies;
            continue;
        }
        const auto place = std::find_if(local.begin(), local.end(),
                                        [&](const std::string& each) { return CompareBillRecords(record, each) == 2; });
        local.insert(place, record);
    }
    return local;
}
