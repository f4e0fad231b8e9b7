#pragma once

#include <filesystem>
#include <string>

#include "foundation/SettingsTypes.h"

// What the tariff engine reads and writes of the user's settings. The
// program hands in a SettingsTarifSettings over its settings object; tests
// and tools a MemoryTarifSettings. Every getter answers the setting as it is stored
// now (the filter dialog may have changed it since the last call).
class TarifSettings {
public:
    virtual ~TarifSettings() = default;

    // "Filter": all flags clear when the value is missing or unreadable.
    virtual TarifFilter GetFilter() const = 0;
    // "FilterProvider" / "NotInFilterProvider": ids joined by "<".
    virtual std::string GetFilterProvider() const = 0;
    virtual std::string GetNotInFilterProvider() const = 0;
    // "CurrentTarif": the date of the tariff data in use.
    virtual void SetCurrentTarif(const std::string& date) = 0;

    // The built-in provider that stands in when the tariff file cannot be read.
    virtual const FallbackTarifValues& GetDefaultTarifValues() const = 0;
    // The program was started with the option btx.
    virtual bool IsBtx() const = 0;

    virtual std::filesystem::path GetProgramFolder() const = 0;
    virtual std::filesystem::path GetDataFolder() const = 0;
    // The file in the data folder when it exists there, else in the program folder.
    virtual std::filesystem::path GetDataFilePath(const std::string& name) const;
};
