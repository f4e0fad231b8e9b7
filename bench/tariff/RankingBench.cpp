// Target: a full recalculation and ranking of 1,000 providers with 10 rules
// each, the provider filter on, takes at most 300 us (median).
#include <string>

#include <benchmark/benchmark.h>

#include "tariff/MemoryTarifSettings.h"
#include "tariff/TarifFileReader.h"
#include "tariff/TarifHost.h"
#include "tariff/TarifModul.h"

namespace {

std::string Provider(int p)
{
    std::string n = std::to_string(p);
    std::string xml = "<Provider id=\"id-" + n + "\"><name>Anbieter " + n +
                      "</name><validdate>31.12.2099</validdate>"
                      "<set art=\"preis\" wert=\"1." + std::to_string(p % 100) + "\" art2=\"takt\" wert2=\"" +
                      (p % 3 ? "60" : "1") + "\"/>";
    if (p % 7 == 0)
        xml += "<anmeldepflichtig>J</anmeldepflichtig>";
    for (int r = 0; r < 10; ++r) {
        std::string price = "0." + std::to_string((p + r) % 90 + 10);
        switch (r % 4) {
        case 0:
            xml += "<rule><in-range var=\"tag.woche\" wert=\"1-5\"/><in-range var=\"stunde.tag\" wert=\"" +
                   std::to_string(r + 6) + "-" + std::to_string(r + 12) + "\"/><set art=\"preis\" wert=\"" + price +
                   "\"/></rule>";
            break;
        case 1:
            xml += "<rule><or><eq var=\"feiertag\" wert=\"J\"/><eq var=\"tag.woche\" wert=\"6\"/></or>"
                   "<set art=\"preis\" wert=\"" + price + "\"/></rule>";
            break;
        case 2:
            xml += "<rule><lt var=\"online.monat\" wert=\"" + std::to_string(100 * r) +
                   "\"/><set art=\"pfgeinwahl\" wert=\"" + price + "\"/></rule>";
            break;
        default:
            xml += "<rule><in-range var=\"minute.tag\" wert=\"1080-1439,0-" + std::to_string(300 + r) +
                   "\"/><set art=\"preis\" wert=\"" + price + "\"/></rule>";
            break;
        }
    }
    return xml + "</Provider>\n";
}

class BenchHost : public TarifHost {
public:
    TarifSettings& GetSettings() override { return m_settings; }
    CZuordnung* GetZuordnung() override { return nullptr; }
    TarifConnection* GetConnection() override { return nullptr; }
    void OnCurrentTarifPriceRose(double, double, const std::string&) override {}
    MemoryTarifSettings m_settings;
};

void RecalculateAndRank(benchmark::State& state)
{
    std::string xml = "<Providerliste date=\"2026-12-01\">\n";
    for (int p = 0; p < 1000; ++p)
        xml += Provider(p);
    xml += "</Providerliste>\n";
    CTarifFileReader reader;
    if (!reader.Parse(xml)) {
        state.SkipWithError(reader.GetError().c_str());
        return;
    }
    BenchHost host;
    TarifFilter filter;
    filter.m_onlyUsable = true;
    filter.m_pulse1 = true;
    filter.m_pulse60 = true;
    host.m_settings.SetFilter(filter);
    host.m_settings.SetFilterProvider("id-3<id-30<id-300");
    host.m_settings.SetNotInFilterProvider("id-7");
    CTarifModul modul;
    modul.Attach(&host);
    modul.GetTarifList().SetTarifs(reader.TakeTariffs());

    const COleDateTime now(2026, 12, 9, 18, 30, 0);
    int flags = 0;
    for (auto _ : state) {
        const CTarifListSorted& sorted = modul.RecalculateAt(now, flags, nullptr);
        benchmark::DoNotOptimize(sorted.GetCount());
    }
    state.counters["ranked"] = modul.GetTarifList().GetSortedList().GetCount();
}
BENCHMARK(RecalculateAndRank)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
