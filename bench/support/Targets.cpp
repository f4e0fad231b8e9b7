#include "Targets.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace benchtargets {
namespace {

struct Figure {
    std::string floorName;  // empty: held against a limit
    std::string unit;
    double target = 0;      // the ratio or the limit
    std::vector<double> values;
    std::vector<double> floors;
};

// In the order the figures first appear.
std::vector<std::string>& Order()
{
    static std::vector<std::string> order;
    return order;
}

std::map<std::string, Figure>& Figures()
{
    static std::map<std::string, Figure> figures;
    return figures;
}

Figure& Named(const std::string& name)
{
    auto [it, added] = Figures().try_emplace(name);
    if (added)
        Order().push_back(name);
    return it->second;
}

}  // namespace

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void AddRatioSample(const std::string& figure, const std::string& floorName, double value, double floor,
                    double maxRatio, const std::string& unit)
{
    Figure& f = Named(figure);
    f.floorName = floorName;
    f.unit = unit;
    f.target = maxRatio;
    f.values.push_back(value);
    f.floors.push_back(floor);
}

void AddLimitSample(const std::string& figure, double value, double limit, const std::string& unit)
{
    Figure& f = Named(figure);
    f.unit = unit;
    f.target = limit;
    f.values.push_back(value);
}

int PrintTargets()
{
    int missed = 0;
    std::printf("\n%-52s %12s %12s %8s %9s  %s\n", "figure (median)", "value", "floor", "ratio", "target", "");
    for (const std::string& name : Order()) {
        const Figure& f = Figures().at(name);
        double value = Median(f.values);
        bool met;
        if (f.floorName.empty()) {
            met = value <= f.target;
            std::printf("%-52s %9.3f %-2s %12s %8s %6.3f %-2s  %s\n", name.c_str(), value, f.unit.c_str(), "", "",
                        f.target, f.unit.c_str(), met ? "met" : "MISSED");
        } else {
            // The ratio of the medians would mix samples taken at different
            // moments; the median of the side-by-side ratios does not.
            std::vector<double> ratios;
            for (size_t i = 0; i < f.values.size(); ++i)
                ratios.push_back(f.floors[i] > 0 ? f.values[i] / f.floors[i] : 0);
            double ratio = Median(ratios);
            met = ratio <= f.target;
            std::printf("%-52s %9.3f %-2s %9.3f %-2s %7.2fx %8.2fx  %s (floor: %s)\n", name.c_str(), value,
                        f.unit.c_str(), Median(f.floors), f.unit.c_str(), ratio, f.target, met ? "met" : "MISSED",
                        f.floorName.c_str());
        }
        missed += met ? 0 : 1;
    }
    std::fflush(stdout);
    return missed;
}

}  // namespace benchtargets
