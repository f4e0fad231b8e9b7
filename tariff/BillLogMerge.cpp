#include "tariff/BillLogMerge.h"

#include <algorithm>
#include <limits>
#include <map>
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
        // What the sums and the bill refuse to read: merged in, such a
        // record would leave the whole log unreadable to them.
        if (ParseBillStart(record.start).GetStatus() != COleDateTime::valid || !ParseBillCost(record.cost))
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
    // A source record goes before the first record it does not start later
    // than. Searched record by record, that is a pass over the whole log per
    // record: two logs of some ten thousand records each held the window for
    // minutes. Keyed by the latest start up to each record instead (the
    // first record a start does not exceed is the first whose key it does
    // not exceed), the records stand in key order, and an insertion before
    // that record keeps them so: one search in a sorted map per record. A
    // start that is no date counts as later than every start, and a source
    // record without one goes first, as the comparison has it; a dated
    // source record that follows goes behind it, where the comparison would
    // put it before. No split log holds such a record (SplitBillLog refuses
    // the log), so the two orders never differ in use.
    constexpr double kLatest = std::numeric_limits<double>::infinity();
    auto startOf = [](const std::string& record) {
        const COleDateTime start = StartOf(record);
        return start.GetStatus() == COleDateTime::valid ? static_cast<double>(start) : kLatest;
    };
    std::multimap<double, std::string> merged;
    double latest = -kLatest;
    // The two ISDN channels of a bundled connection leave two records of
    // the very same text. A source record is a copy only while the local
    // log still holds a copy of its text that no other source record matched.
    std::unordered_map<std::string, int> unmatched;
    for (std::string& record : local) {
        ++unmatched[record];
        latest = std::max(latest, startOf(record));
        merged.emplace_hint(merged.end(), latest, std::move(record));
    }
    for (const std::string& record : source) {
        if (int& copies = unmatched[record]; copies > 0) {
            --copies;
            continue;
        }
        const double start = startOf(record);
        const double key = start == kLatest ? -kLatest : start;
        merged.emplace_hint(merged.lower_bound(key), key, record);
    }
    std::vector<std::string> out;
    out.reserve(merged.size());
    for (auto& [key, record] : merged)
        out.push_back(std::move(record));
    return out;
}
