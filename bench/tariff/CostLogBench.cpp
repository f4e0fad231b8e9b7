// The cost sums, over logs whose records are spread over a year, so the sum
// of a month passes most records by:
// - GetBetrag of a month over 100,000 records takes at most twice what
//   reading the file into a sized buffer and descrambling it takes;
// - "rechnungdump --sum" over 1,000,000 records takes at most 2.5 times
//   what a process doing that floor takes, with a peak resident memory of
//   at most 1.5 times the log;
// - merging an imported log of 20,000 records into a local one of 20,000
//   takes at most ten times what splitting both logs into records takes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchData.h"
#include "CostLogFloor.h"
#include "Targets.h"
#include "platform/Folders.h"
#include "platform/OleDateTime.h"
#include "tariff/BillLogMerge.h"
#include "tariff/Rechnungsprotokoll.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A data folder with a log of `records` records; removed at exit.
class LogFolder {
public:
    explicit LogFolder(int records)
    {
        m_folder = platform::TempFolder() / ("costlog-bench-" + std::to_string(::getpid()) + "-" +
                                             std::to_string(records));
        fs::create_directories(m_folder);
        std::string log = benchdata::CostLog(records, 2026, 3);
        m_bytes = log.size();
        platform::WriteFileAtomically(m_folder / "rechnung.log", log);
    }
    ~LogFolder()
    {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    const fs::path& Folder() const { return m_folder; }
    fs::path Log() const { return m_folder / "rechnung.log"; }
    std::size_t Bytes() const { return m_bytes; }

private:
    fs::path m_folder;
    std::size_t m_bytes = 0;
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void GetBetragOfAMonth(benchmark::State& state)
{
    static LogFolder folder(100000);
    CRechnungsprotokoll log(folder.Folder());
    const COleDateTime from(2026, 5, 1, 0, 0, 0);
    const COleDateTime to(2026, 5, 31, 23, 59, 59);
    double cents = 0;
    for (auto _ : state) {
        auto begin = Clock::now();
        std::size_t checksum = costlogfloor::ReadAndDescramble(folder.Log().c_str());
        double floor = Seconds(begin);
        benchmark::DoNotOptimize(checksum);

        begin = Clock::now();
        cents = log.GetBetrag(from, to);
        double seconds = Seconds(begin);
        state.SetIterationTime(seconds);
        benchtargets::AddRatioSample("GetBetrag of a month, 100,000 records", "read + descramble", seconds * 1e3,
                                     floor * 1e3, 2.0, "ms");
    }
    state.counters["cents"] = cents;
}
BENCHMARK(GetBetragOfAMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

struct Finished {
    double seconds = -1;
    double peakMb = 0;
};

// Runs a program with its output discarded, until it ends: its time and
// peak as the small runner between tells them.
Finished RunProcess(const std::vector<std::string>& args)
{
    const std::string result =
        (platform::TempFolder() / ("peak-rss-" + std::to_string(::getpid()))).string();
    std::vector<std::string> all{std::string(BENCH_BIN_DIR) + "/bench_peak_rss", result};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Finished finished;
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            double seconds = 0;
            long kb = 0;
            if (FILE* in = std::fopen(result.c_str(), "r")) {
                if (std::fscanf(in, "%lf %ld", &seconds, &kb) == 2) {
                    finished.seconds = seconds;
                    finished.peakMb = static_cast<double>(kb) * 1024 / 1e6;
                }
                std::fclose(in);
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    std::remove(result.c_str());
    return finished;
}

void RechnungdumpSum(benchmark::State& state)
{
    static LogFolder folder(1000000);
    const std::string log = folder.Log().string();
    for (auto _ : state) {
        Finished floor = RunProcess({std::string(BENCH_BIN_DIR) + "/bench_costlog_floor", log});
        Finished sum = RunProcess({std::string(PROGRAM_DIR) + "/rechnungdump", "--sum", log, "01.05.2026 00:00:00",
                                   "31.05.2026 23:59:59"});
        if (floor.seconds < 0 || sum.seconds < 0) {
            state.SkipWithError("a program failed");
            return;
        }
        state.SetIterationTime(sum.seconds);
        benchtargets::AddRatioSample("rechnungdump --sum, 1,000,000 records", "floor process", sum.seconds * 1e3,
                                     floor.seconds * 1e3, 2.5, "ms");
        benchtargets::AddRatioSample("rechnungdump --sum, peak resident", "log size", sum.peakMb,
                                     static_cast<double>(folder.Bytes()) / 1e6, 1.5, "MB");
    }
}
BENCHMARK(RechnungdumpSum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void MergeImportedLog(benchmark::State& state)
{
    // Two machines' logs of the same year: their records interleave.
    static const std::string local = benchdata::CostLog(20000, 2026, 11);
    static const std::string imported = benchdata::CostLog(20000, 2026, 12);
    std::size_t records = 0;
    for (auto _ : state) {
        auto begin = Clock::now();
        std::vector<std::string> localRecords, importedRecords;
        SplitBillLog(local, localRecords);
        SplitBillLog(imported, importedRecords);
        const double floor = Seconds(begin);

        begin = Clock::now();
        records = MergeBillRecords(std::move(localRecords), importedRecords).size();
        const double seconds = Seconds(begin);
        state.SetIterationTime(seconds);
        benchtargets::AddRatioSample("merge of 20,000 imported into 20,000 records", "split of both", seconds * 1e3,
                                     floor * 1e3, 10.0, "ms");
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(MergeImportedLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace
