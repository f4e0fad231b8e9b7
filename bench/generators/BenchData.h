#pragma once

#include <cstdint>
#include <string>

// Random but repeatable data files for the benchmarks: the same arguments
// give the same bytes on every machine (the generator is our own, not the
// standard library's, whose distributions differ between versions).
namespace benchdata {

enum class RuleShape {
    // The conditions tariff files carry: time windows on working days,
    // weekend and holiday prices, night lists, free minutes, new customers.
    Sample,
    // The same comparisons under boolean nodes nested four deep.
    Nested,
};

// A tariff list in clear XML: `providers` providers with `rules` rules each.
std::string TariffXml(int providers, int rules, RuleShape shape, uint32_t seed);

// A cost log as stored (scrambled): `records` connections with start times
// spread over the whole of `year`, in the order they happened. About one
// record in a hundred is of the older, plain eleven-field form.
std::string CostLog(int records, int year, uint32_t seed);

}  // namespace benchdata
