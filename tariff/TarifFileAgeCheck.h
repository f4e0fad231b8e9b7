#pragma once

#include <cstdint>
#include <filesystem>

// Whether the tariff file of the data folder is younger than an allowed
// number of days (made on the stack for one check).
class CTarifFileAgeCheck {
public:
    // The data folder is where downloads put the tariff file; a copy the
    // installer left in the program folder does not count.
    CTarifFileAgeCheck(int32_t maxAgeDays, std::filesystem::path dataFolder);

    // At most the allowed age old (a time in the future counts as fresh); a
    // missing file is never fresh.
    bool IsFresh() const;

private:
    int32_t m_maxAgeDays;
    std::filesystem::path m_dataFolder;
};
