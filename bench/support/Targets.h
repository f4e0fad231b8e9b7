#pragma once

#include <string>
#include <vector>

// The figures of a benchmark run against their targets. A figure is the
// median of its samples; most are held against a floor sampled beside them
// in the same run (the same work done the simplest possible way), so that a
// loaded machine slows both alike and the ratio stays meaningful.
//
// The benchmark's main calls PrintTargets after the run: one line a figure
// with its value, its floor, the ratio and the target, and whether it is met.
namespace benchtargets {

// A figure held against a floor: met when figure / floor <= maxRatio.
void AddRatioSample(const std::string& figure, const std::string& floorName, double value, double floor,
                    double maxRatio, const std::string& unit);
// A figure held against a limit of its own unit: met when value <= limit.
void AddLimitSample(const std::string& figure, double value, double limit, const std::string& unit);

// Prints the table; returns how many figures missed their target.
int PrintTargets();

// The median of samples (0 for none).
double Median(std::vector<double> values);

}  // namespace benchtargets
