// A full recalculation and ranking with the provider filter on: 1,000
// providers with 10 rules each take at most 300 us with the rules tariff
// files carry and 1 ms with rules nested four deep; 10,000 providers take
// at most 10.5 times what 1,000 take (measured side by side).
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchData.h"
#include "Targets.h"
#include "tariff/MemoryTarifSettings.h"
#include "tariff/TarifFileReader.h"
#include "tariff/TarifHost.h"
#include "tariff/TarifModul.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchHost : public TarifHost {
public:
    TarifSettings& GetSettings() override { return m_settings; }
    CZuordnung* GetZuordnung() override { return nullptr; }
    TarifConnection* GetConnection() override { return nullptr; }
    void OnCurrentTarifPriceRose(double, double, const std::string&) override {}
    MemoryTarifSettings m_settings;
};

// A module over a generated list, the filter set as a user would.
struct Ranked {
    BenchHost host;
    CTarifModul modul;

    Ranked(int providers, benchdata::RuleShape shape)
    {
        CTarifFileReader reader;
        reader.Parse(benchdata::TariffXml(providers, 10, shape, 7));
        TarifFilter filter;
        filter.m_onlyUsable = true;
        filter.m_pulse1 = true;
        filter.m_pulse60 = true;
        host.m_settings.SetFilter(filter);
        host.m_settings.SetFilterProvider("id-20003<id-20030<id-20300");
        host.m_settings.SetNotInFilterProvider("id-20007");
        modul.Attach(&host);
        modul.GetTarifList().SetTarifs(reader.TakeTariffs());
    }

    // Seconds for one recalculation.
    double Recalculate()
    {
        // A working-day evening: the time windows of the rules are decided
        // both ways.
        static const COleDateTime now(2026, 12, 9, 18, 30, 0);
        int flags = 0;
        auto begin = Clock::now();
        const CTarifListSorted& sorted = modul.RecalculateAt(now, flags, nullptr);
        double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        benchmark::DoNotOptimize(sorted.GetCount());
        return seconds;
    }
};

void Ranking1000(benchmark::State& state, benchdata::RuleShape shape, const char* name, double limitUs)
{
    Ranked ranked(1000, shape);
    for (auto _ : state) {
        double seconds = ranked.Recalculate();
        state.SetIterationTime(seconds);
        benchtargets::AddLimitSample(std::string("ranking 1,000 x 10 ") + name, seconds * 1e6, limitUs, "us");
    }
    state.counters["ranked"] = ranked.modul.GetTarifList().GetSortedList().GetCount();
}

void RankingSample(benchmark::State& state) { Ranking1000(state, benchdata::RuleShape::Sample, "sample", 300); }
void RankingNested(benchmark::State& state) { Ranking1000(state, benchdata::RuleShape::Nested, "nested", 1000); }

void Ranking10000(benchmark::State& state)
{
    Ranked small(1000, benchdata::RuleShape::Sample);
    Ranked large(10000, benchdata::RuleShape::Sample);
    for (auto _ : state) {
        // Each once before it counts, so both are timed with their data as
        // warm as the cache lets it be.
        small.Recalculate();
        double floor = small.Recalculate();
        large.Recalculate();
        double seconds = large.Recalculate();
        state.SetIterationTime(seconds);
        benchtargets::AddRatioSample("ranking 10,000 x 10 sample", "1,000 x 10", seconds * 1e6, floor * 1e6, 10.5,
                                     "us");
    }
    state.counters["ranked"] = large.modul.GetTarifList().GetSortedList().GetCount();
}

BENCHMARK(RankingSample)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5);
BENCHMARK(RankingNested)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)->Repetitions(5);
BENCHMARK(Ranking10000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(50)->Repetitions(5);

}  // namespace
