// Target: the sum of a month over a cost log of 100,000 records takes at
// most twice what reading and descrambling the same file alone takes.
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/Folders.h"
#include "platform/OleDateTime.h"
#include "tariff/Rechnungseintrag.h"
#include "tariff/Rechnungsprotokoll.h"

namespace {

constexpr int kRecords = 100000;

// A month of connections, a few hundred a day, in the data folder of the run.
const std::filesystem::path& DataFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path f = platform::TempFolder() / "costlog-bench";
        std::filesystem::create_directories(f);
        std::string log;
        log.reserve(kRecords * 80);
        for (int i = 0; i < kRecords; ++i) {
            BillRecord r;
            r.tag = kBillRecordTag;
            int second = i * 26;  // 100,000 records over 30 days
            r.start = "5/" + std::to_string(1 + second / 86400) + "/2024 " + std::to_string(second / 3600 % 24) + ":" +
                      std::to_string(second / 60 % 60) + ":" + std::to_string(second % 60);
            r.duration = FormatBillDuration(60 + i % 3000);
            r.hasBillCode = i % 10 != 0;
            r.billCode = "0";
            r.name = i % 3 ? "S\xFC"
                             "dnetz"
                           : "Callando Spar";
            r.interval = "60";
            r.price = "1.48";
            r.fee = "0.00";
            r.cost = FormatCutDecimal((i % 500) / 1000.0 + 0.0005, 3);
            r.number = "0191011";
            std::string text = FormatBillRecord(r);
            ScrambleBillRecord(text);
            log += text;
        }
        platform::WriteFileAtomically(f / "rechnung.log", log);
        return f;
    }();
    // The log is some megabytes; it goes with the run.
    static const struct Remover {
        ~Remover()
        {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    } remover;
    return folder;
}

void ReadAndDescramble(benchmark::State& state)
{
    const std::filesystem::path file = DataFolder() / "rechnung.log";
    for (auto _ : state) {
        std::string bytes = platform::ReadWholeFile(file).value_or(std::string());
        ScrambleBillRecord(bytes);  // the same XOR both ways
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(ReadAndDescramble)->Unit(benchmark::kMillisecond);

void GetBetragOfAMonth(benchmark::State& state)
{
    CRechnungsprotokoll log(DataFolder());
    const COleDateTime from(2024, 5, 1, 0, 0, 0);
    const COleDateTime to(2024, 5, 31, 23, 59, 59);
    for (auto _ : state)
        benchmark::DoNotOptimize(log.GetBetrag(from, to));
    state.counters["cents"] = log.GetBetrag(from, to);
}
BENCHMARK(GetBetragOfAMonth)->Unit(benchmark::kMillisecond);

}  // namespace
