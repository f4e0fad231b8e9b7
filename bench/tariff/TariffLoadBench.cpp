// Loading a tariff file of 1,000 providers with 10 rules each, from the
// scrambled file to the tariffs in the list: at most 1.5 times what expat
// alone takes to parse the same descrambled bytes, and a peak of heap at
// most 3 times the file. Once with the rules tariff files carry, once with
// rules nested four deep.
#include <chrono>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <expat.h>

#include "BenchData.h"
#include "HeapCounter.h"
#include "Targets.h"
#include "platform/Folders.h"
#include "tariff/DataFileScramble.h"
#include "tariff/TarifFileReader.h"
#include "tariff/TarifList.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TariffFile {
    std::string plain;
    std::filesystem::path path;
};

const TariffFile& FileOf(benchdata::RuleShape shape)
{
    static TariffFile files[2];
    TariffFile& f = files[shape == benchdata::RuleShape::Nested];
    if (f.plain.empty()) {
        f.plain = benchdata::TariffXml(1000, 10, shape, 1);
        std::string scrambled = f.plain;
        ScrambleDataFile(reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size());
        f.path = platform::TempFolder() /
                 ("tarif-bench-" + std::to_string(::getpid()) + (shape == benchdata::RuleShape::Nested ? "-n" : "-s"));
        platform::WriteFileAtomically(f.path, scrambled);
    }
    return f;
}

struct Remover {
    ~Remover()
    {
        std::error_code ec;
        for (auto shape : {benchdata::RuleShape::Sample, benchdata::RuleShape::Nested})
            std::filesystem::remove(FileOf(shape).path, ec);
    }
};

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void LoadTariffFile(benchmark::State& state, benchdata::RuleShape shape, const char* name)
{
    static Remover remover;
    const TariffFile& file = FileOf(shape);
    for (auto _ : state) {
        // The floor: expat parsing the plain bytes, nothing else.
        auto begin = Clock::now();
        XML_Parser parser = XML_ParserCreate(nullptr);
        bool parsed = XML_Parse(parser, file.plain.data(), static_cast<int>(file.plain.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        double floor = Seconds(begin);
        benchmark::DoNotOptimize(parsed);

        // What the program does at start: the file read, descrambled,
        // parsed, and its tariffs in the list.
        std::size_t before = heapcounter::Live();
        heapcounter::ResetPeak();
        begin = Clock::now();
        auto list = std::make_unique<CTarifList>();
        CTarifFileReader reader;
        if (!reader.LoadScrambled(file.path)) {
            state.SkipWithError(reader.GetError().c_str());
            return;
        }
        list->SetTarifs(reader.TakeTariffs());
        double seconds = Seconds(begin);
        std::size_t peak = heapcounter::Peak() - before;
        list.reset();

        state.SetIterationTime(seconds);
        benchtargets::AddRatioSample(std::string("tariff load 1,000 x 10 ") + name, "expat alone", seconds * 1e3,
                                     floor * 1e3, 1.5, "ms");
        benchtargets::AddRatioSample(std::string("tariff load 1,000 x 10 ") + name + ", peak heap", "file size",
                                     static_cast<double>(peak) / 1e6,
                                     static_cast<double>(file.plain.size()) / 1e6, 3.0, "MB");
    }
    state.counters["file_kb"] = static_cast<double>(file.plain.size()) / 1024;
}

void TariffLoadSample(benchmark::State& state) { LoadTariffFile(state, benchdata::RuleShape::Sample, "sample"); }
void TariffLoadNested(benchmark::State& state) { LoadTariffFile(state, benchdata::RuleShape::Nested, "nested"); }
BENCHMARK(TariffLoadSample)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15)->Repetitions(3);
BENCHMARK(TariffLoadNested)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15)->Repetitions(3);

}  // namespace
