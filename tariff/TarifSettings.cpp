/*
 * Builds the path of a data file, preferring the data folder over the program folder.
 */
#include "tariff/TarifSettings.h"

#include <system_error>

std::filesystem::path TarifSettings::GetDataFilePath(const std::string& name) const
{
    std::filesystem::path inData = GetDataFolder() / name;
    std::error_code ec;
    // A failed check counts as absence instead of throwing.
    if (std::filesystem::exists(inData, ec))
        return inData;
    return GetProgramFolder() / name;
}
