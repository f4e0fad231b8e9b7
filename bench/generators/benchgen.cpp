// Writes the benchmarks' data files, for looking at them or timing tools:
//   benchgen tariff PROVIDERS RULES sample|nested SEED FILE   scrambled like tarif.dat
//   benchgen costlog RECORDS YEAR SEED FILE                   like rechnung.log
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchData.h"
#include "platform/Folders.h"
#include "tariff/DataFileScramble.h"

int main(int argc, char** argv)
{
    std::string what = argc > 1 ? argv[1] : "";
    std::string bytes;
    const char* file = nullptr;
    // argc counts the program's name and the keyword too, so five further arguments make 7. A
    // wrong count falls through to the usage text.
    if (what == "tariff" && argc == 7) {
        std::string shape = argv[4];
        if (shape != "sample" && shape != "nested")
            return std::fputs("benchgen: the rule shape is sample or nested\n", stderr), 1;
        // atoi turns text that is not a number into 0, so a mistyped count gives a list without
        // providers or rules rather than a message.
        bytes = benchdata::TariffXml(std::atoi(argv[2]), std::atoi(argv[3]),
                                     shape == "nested" ? benchdata::RuleShape::Nested : benchdata::RuleShape::Sample,
                                     static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)));
        // TariffXml returns clear text, which is scrambled here in place, its length unchanged.
        // CostLog has already scrambled its records one by one, so the other branch has no such
        // step.
        ScrambleDataFile(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        file = argv[6];
    } else if (what == "costlog" && argc == 6) {
        bytes = benchdata::CostLog(std::atoi(argv[2]), std::atoi(argv[3]),
                                   static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
        file = argv[5];
    } else {
        std::fputs("usage: benchgen tariff PROVIDERS RULES sample|nested SEED FILE\n"
                   "       benchgen costlog RECORDS YEAR SEED FILE\n",
                   stderr);
        return 1;
    }
    // Both branches that get this far have set file; the others have returned 1.
    if (!platform::WriteFileAtomically(file, bytes, 0644)) {
        std::fprintf(stderr, "benchgen: cannot write %s\n", file);
        return 1;
    }
    return 0;
}
