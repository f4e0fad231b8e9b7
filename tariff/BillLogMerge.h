#pragma once

#include <string>
#include <string_view>
#include <vector>

// Merging a cost log saved elsewhere into the local one: the records of
// both, each as stored, in the order of their starts.

// The records of a log, each as its stored bytes; false when the log holds
// a record that is cut off, whose start is no date or whose cost is no
// number (a damaged log).
bool SplitBillLog(std::string_view log, std::vector<std::string>& records);

// 0 when both records are the same text; else 1 when a starts later than
// b, 2 when it does not (also when a start is no date).
int CompareBillRecords(const std::string& a, const std::string& b);

// The local records with every source record that is not an exact copy of
// one of them (each local record stands for one source copy of its text),
// each inserted before the first record it does not start later than.
std::vector<std::string> MergeBillRecords(std::vector<std::string> local, const std::vector<std::string>& source);
