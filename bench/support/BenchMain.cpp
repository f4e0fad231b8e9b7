// Runs the benchmarks, then prints every figure against its target.
#include <benchmark/benchmark.h>

#include "Targets.h"

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figures are reported, not enforced: a missed target is news for
    // the README, not a failed run.
    benchtargets::PrintTargets();
    return 0;
}
