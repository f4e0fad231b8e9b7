/*
 * Checks how MergeBillRecords puts the records of a source log into a local one. A table of small
 * cases fixes single outcomes, and a run over random logs compares the merge with MergedOneByOne,
 * a slow reading of the same rule that serves as the yardstick. Both build their records with At,
 * so only start and cost tell two records apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tariff/BillLogMerge.h"
#include "tests/tariff/RechnungTestSupport.h"

namespace {

std::string At(int day, int hour, const std::string& cost = "0.010")
{
    return rechnungtest::StoredRecord("12/" + std::to_string(day) + "/2026 " + std::to_string(hour) + ":0:0", cost);
}

// The rule, record by record: before the first record the source record
// does not start later than (a further copy of a text goes before its
// twin), else at the end.
std::vector<std::string> MergedOneByOne(std::vector<std::string> local, const std::vector<std::string>& source)
{
    // Each local record absorbs one equal source record, so a used twin is erased here while local
    // stays whole. Searching local itself would let one record swallow several copies.
    std::vector<std::string> copies = local;
    for (const std::string& record : source) {
        auto copy = std::find(copies.begin(), copies.end(), record);
        if (copy != copies.end()) {
            copies.erase(copy);
            continue;
        }
        auto place = std::find_if(local.begin(), local.end(),
                                  [&](const std::string& each) { return CompareBillRecords(record, each) != 1; });
        // The next source record sees this one, so the result depends on the order of source.
        local.insert(place, record);
    }
    return local;
}

}  // namespace

TEST(BillLogMerge, ASourceRecordGoesBeforeTheFirstRecordItDoesNotStartLaterThan)
{
    // The local log is in the order its records were written, which need
    // not be the order of their starts.
    const std::vector<std::string> local{At(5, 8), At(1, 8), At(3, 8)};
    struct Case {
        const char* what;
        std::vector<std::string> source;
        std::vector<std::string> merged;
    };
    // With two copies of the 3rd as source, the first is absorbed; the second finds no twin left
    // and goes before the 5th, the first record it does not start later than.
    const Case cases[] = {
        {"earlier than all", {At(1, 7)}, {At(1, 7), At(5, 8), At(1, 8), At(3, 8)}},
        {"later than all", {At(6, 8)}, {At(5, 8), At(1, 8), At(3, 8), At(6, 8)}},
        {"before a later record written earlier", {At(2, 8)}, {At(2, 8), At(5, 8), At(1, 8), At(3, 8)}},
        {"the same start", {At(5, 8, "0.020")}, {At(5, 8, "0.020"), At(5, 8), At(1, 8), At(3, 8)}},
        {"exact copies", {At(3, 8), At(1, 8)}, {At(5, 8), At(1, 8), At(3, 8)}},
        {"one copy per local record", {At(3, 8), At(3, 8)}, {At(3, 8), At(5, 8), At(1, 8), At(3, 8)}},
        {"inserted records count for the next", {At(7, 8), At(6, 8)}, {At(5, 8), At(1, 8), At(3, 8), At(6, 8), At(7, 8)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeBillRecords(local, c.source), c.merged) << c.what;
}

TEST(BillLogMerge, ShuffledLogsMergeAsRecordByRecord)
{
    // The fixed seed makes a failing round repeatable. 28 days, 24 hours and three costs allow
    // 2016 different records, few enough for equal starts to turn up.
    std::mt19937 random(7);
    auto log = [&](int records) {
        std::vector<std::string> out;
        for (int i = 0; i < records; ++i)
            out.push_back(At(1 + static_cast<int>(random() % 28), static_cast<int>(random() % 24),
                             "0.0" + std::to_string(10 + random() % 3)));
        return out;
    };
    for (int round = 0; round < 20; ++round) {
        const std::vector<std::string> local = log(40), source = log(40);
        ASSERT_EQ(MergeBillRecords(local, source), MergedOneByOne(local, source)) << "round " << round;
    }
}
