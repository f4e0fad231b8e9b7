// Shows a cost log for people and scripts checking it.
//   rechnungdump LOG              every record descrambled, one a line
//   rechnungdump --sum LOG FROM TO  the sum in cents of the records that
//                                   started in the period, as the cost page
//                                   computes it (-1: a damaged record)
// FROM and TO are "DD.MM.YYYY HH:MM:SS". Records are printed as stored in
// clear, fields ended by ';', converted from Windows-1252 to UTF-8.
// Exit codes: 0 done, 1 usage or unreadable log, 2 the log ends in a
// cut-off record (the records before it are printed).
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Folders.h"
#include "platform/OleDateTime.h"
#include "platform/Text.h"
#include "tariff/BillSum.h"
#include "tariff/Rechnungseintrag.h"

namespace {

int Usage()
{
    std::fputs("usage: rechnungdump LOG\n"
               "       rechnungdump --sum LOG \"DD.MM.YYYY HH:MM:SS\" \"DD.MM.YYYY HH:MM:SS\"\n",
               stderr);
    return 1;
}

void ReportCutOff(const char* file, std::size_t consumed, std::size_t left)
{
    std::fprintf(stderr, "rechnungdump: %s: the last record is cut off after byte %zu (%zu bytes left out)\n", file,
                 consumed, left);
}

int Dump(const char* file, const std::string& log)
{
    BillLogReader reader(log);
    BillRecord record;
    while (reader.Next(record)) {
        std::string line = platform::Cp1252ToUtf8(FormatBillRecord(record)) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    if (reader.IsCutOff()) {
        ReportCutOff(file, reader.Consumed(), reader.CutOffBytes());
        return 2;
    }
    return 0;
}

bool ParseMoment(const char* text, COleDateTime& moment)
{
    return moment.ParseDateTime(text) && moment.GetStatus() == COleDateTime::valid;
}

int Sum(const char* file, const char* fromText, const char* toText)
{
    COleDateTime from;
    COleDateTime to;
    if (!ParseMoment(fromText, from) || !ParseMoment(toText, to)) {
        std::fputs("rechnungdump: the period must be given as \"DD.MM.YYYY HH:MM:SS\"\n", stderr);
        return 1;
    }
    std::error_code ec;
    // A missing log sums to nothing, as for the program (which would create it).
    BillLogSum sum;
    if (std::filesystem::exists(file, ec)) {
        std::optional<BillLogSum> read = SumBillLogFile(file, from, to);
        if (!read) {
            std::fprintf(stderr, "rechnungdump: %s cannot be read\n", file);
            return 1;
        }
        sum = *read;
    }
    if (sum.cutOff)
        ReportCutOff(file, sum.consumed, sum.cutOffBytes);
    std::printf("%s\n", platform::FormatDouble(sum.cents, 0).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && argv[1][0] != '-') {
        std::optional<std::string> log = platform::ReadWholeFile(argv[1]);
        if (!log) {
            std::fprintf(stderr, "rechnungdump: %s cannot be read\n", argv[1]);
            return 1;
        }
        return Dump(argv[1], *log);
    }
    if (argc == 5 && std::string(argv[1]) == "--sum")
        return Sum(argv[2], argv[3], argv[4]);
    return Usage();
}
