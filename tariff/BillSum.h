#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/OleDateTime.h"

// The cost sum of a period over a cost log, the one pass every reader of the
// sums shares (the cost page, the bill's totals aside, rechnungdump). Every
// record is checked, whether its start lies in the period or not: one
// damaged record anywhere makes the sum -1. The records are read where they
// lie, still scrambled; nothing is copied or allocated per record.
struct BillLogSum {
    double cents = 0;             // -1: a record has a start that is no date or a cost that is no number
    bool cutOff = false;          // the log ends in a record cut off (a crash during its append)
    std::size_t consumed = 0;     // bytes of the complete records
    std::size_t cutOffBytes = 0;  // the length of the cut-off piece
};

// Over a log in memory.
BillLogSum SumBillRecords(std::string_view log, const COleDateTime& from, const COleDateTime& to);
// Over a log file, read piece by piece (a long log never sits in memory
// whole); none when the file cannot be opened or read.
std::optional<BillLogSum> SumBillLogFile(const std::filesystem::path& file, const COleDateTime& from,
                                         const COleDateTime& to);

// The cost field as stored, each byte XORed with key (0 for a plain record):
// none when it holds anything but digits, '.' and '-'; otherwise the value
// of its leading number in billionths of a euro, like atof.
std::optional<int64_t> ParseStoredBillCost(std::string_view stored, unsigned char key);
