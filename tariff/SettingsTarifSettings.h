#pragma once

#include "foundation/Settings.h"
#include "tariff/TarifSettings.h"

// The tariff engine's settings as the program keeps them: the registry
// through the settings object, the btx option of the command line.
class SettingsTarifSettings : public TarifSettings {
public:
    // The settings object outlives this one.
    SettingsTarifSettings(CSettings& settings, bool btx) : m_settings(settings), m_btx(btx) {}

    TarifFilter GetFilter() const override;
    std::string GetFilterProvider() const override { return m_settings.GetFilterProvider(); }
    std::string GetNotInFilterProvider() const override { return m_settings.GetNotInFilterProvider(); }
    void SetCurrentTarif(const std::string& date) override { m_settings.SetCurrentTarif(date); }
    const FallbackTarifValues& GetDefaultTarifValues() const override { return m_settings.GetDefaultTarifValues(); }
    bool IsBtx() const override { return m_btx; }
    std::filesystem::path GetProgramFolder() const override { return m_settings.GetProgramFolder(); }
    std::filesystem::path GetDataFolder() const override { return m_settings.GetDataFolder(); }
    std::filesystem::path GetDataFilePath(const std::string& name) const override
    {
        return m_settings.GetDataFilePath(name);
    }

private:
    CSettings& m_settings;
    bool m_btx;
};
