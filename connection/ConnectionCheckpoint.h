#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "connection/LineBilling.h"

// What a dialer killed while connected leaves for its next start: who
// wrote it, the entry and the tariff of the line, the running rate and each
// line's billing so far with its moments, rewritten whole at every pulse.
// The next start settles it: it takes over a line that is still up, or
// writes the records of one that went down meanwhile, ending them at the
// last checkpoint. A file of its own in the data folder, in clear: it holds
// nothing the cost log does not.
struct ConnectionCheckpoint {
    static constexpr const char* kFileName = "verbindung.chk";

    struct Line {
        bool up = false;
        LineMoment start;         // of the running rate segment, as the record shows it
        LineMoment billingStart;  // of the running time
        double cost = 0;          // Ct, dial-in fee included
        int64_t units = 0;        // intervals of the segment billed
    };

    int pid = 0;
    std::string entryName;
    std::string tarifId;
    double price = 0;
    int pulse = 60;
    bool rateChanged = false;
    int billCode = 0;
    LineMoment at;  // when it was written
    std::array<Line, LineBilling::kLines> lines;

    // Written whole (temporary file and rename); false when it could not be.
    bool Save(const std::filesystem::path& file) const;
    // None when the file is missing or not a checkpoint.
    static std::optional<ConnectionCheckpoint> Load(const std::filesystem::path& file);
};
