// Targets: loading a tariff file of 1,000 providers with 10 rules each takes
// at most 1.5 times what expat alone needs for the same descrambled bytes;
// recalculating all 1,000 providers at one moment takes at most 200 us.
#include <string>

#include <benchmark/benchmark.h>
#include <expat.h>

#include "tariff/DataFileScramble.h"
#include "tariff/RuleCondition.h"
#include "tariff/Tarif.h"
#include "tariff/TarifFileReader.h"

namespace {

// Rules of the shapes tariff files use: time windows on working days,
// weekend and holiday prices, night lists, free minutes, new customers.
std::string Rule(int p, int r)
{
    std::string from = std::to_string(r % 12 + 6);
    std::string to = std::to_string(r % 12 + 12);
    std::string price = "0." + std::to_string((p + r) % 90 + 10);
    std::string conditions;
    switch (r % 5) {
    case 0:
        conditions = "<in-range var=\"tag.woche\" wert=\"1-5\"/><in-range var=\"stunde.tag\" wert=\"" + from +
                     "-" + to + "\"/><not><eq var=\"feiertag\" wert=\"J\"/></not>";
        break;
    case 1:
        conditions = "<or><eq var=\"feiertag\" wert=\"J\"/><eq var=\"tag.woche\" wert=\"6\"/></or>";
        break;
    case 2: conditions = "<in-range var=\"minute.tag\" wert=\"1080-1439,0-" + std::to_string(300 + r) + "\"/>"; break;
    case 3: conditions = "<lt var=\"online.monat\" wert=\"" + std::to_string(100 * r) + "\"/>"; break;
    default:
        conditions = "<gt var=\"anmeldungsdauer\" wert=\"0\"/><lt var=\"anmeldungsdauer\" wert=\"43200\"/>";
        break;
    }
    return "<rule>" + conditions + "<set art=\"preis\" wert=\"" + price + "\"/></rule>\n";
}

std::string BigTariffFile()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Providerliste date=\"2024-05-01\">\n";
    for (int p = 0; p < 1000; ++p) {
        std::string n = std::to_string(p);
        xml += "<Provider id=\"id-" + n + "\">\n<name>Anbieter " + n + "</name>\n<telefonnummer>0193" + n +
               "</telefonnummer>\n<username>u" + n + "</username>\n<passwort>p" + n +
               "</passwort>\n<info>Ein Anbieter f\xC3\xBCr Tests.</info>\n<validdate>31.12.2099</validdate>\n"
               "<set art=\"preis\" wert=\"1." + std::to_string(p % 100) + "\" art2=\"takt\" wert2=\"60\"/>\n";
        for (int r = 0; r < 10; ++r)
            xml += Rule(p, r);
        xml += "</Provider>\n";
    }
    xml += "</Providerliste>\n";
    return xml;
}

const std::string& Plain()
{
    static const std::string plain = BigTariffFile();
    return plain;
}

const std::string& ScrambledFile()
{
    static const std::string scrambled = [] {
        std::string s = Plain();
        ScrambleDataFile(reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }();
    return scrambled;
}

void ExpatAlone(benchmark::State& state)
{
    const std::string& plain = Plain();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        bool ok = XML_Parse(parser, plain.data(), static_cast<int>(plain.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(ExpatAlone)->Unit(benchmark::kMillisecond);

void LoadTariffFile(benchmark::State& state)
{
    for (auto _ : state) {
        std::string bytes = ScrambledFile();
        DescrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        CTarifFileReader reader;
        bool ok = reader.Parse(bytes);
        TarifCollection tariffs = reader.TakeTariffs();
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(tariffs.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Plain().size()));
}
BENCHMARK(LoadTariffFile)->Unit(benchmark::kMillisecond);

void ApplyValuesForAll(benchmark::State& state)
{
    CTarifFileReader reader;
    reader.Parse(Plain());
    TarifCollection tariffs = reader.TakeTariffs();
    const CTarifRuleParam param(COleDateTime(2024, 5, 6, 18, 30, 0), false);
    for (auto _ : state) {
        for (auto& t : tariffs)
            t->ApplyValues(param);
        benchmark::DoNotOptimize(tariffs.front()->GetPrice());
    }
    state.counters["providers"] = static_cast<double>(tariffs.size());
}
BENCHMARK(ApplyValuesForAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
