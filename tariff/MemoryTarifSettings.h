/*
 * Implements the TarifSettings interface with plain members: code that uses the interface reads
 * them through the overrides, and the owner of the object sets them through the setters that are
 * not part of it. Nothing is loaded or saved here, so a value lasts as long as the object.
 */
#pragma once

#include <filesystem>
#include <string>

#include "tariff/TarifSettings.h"

// Settings held in memory, for the tools and for tests. The default tariff
// starts as the built-in fallback provider's public values.
class MemoryTarifSettings : public TarifSettings {
public:
    MemoryTarifSettings();

    TarifFilter GetFilter() const override { return m_filter; }
    std::string GetFilterProvider() const override { return m_filterProvider; }
    std::string GetNotInFilterProvider() const override { return m_notInFilterProvider; }
    // Only stores the text, unchecked; GetCurrentTarif gives it back to the owner.
    void SetCurrentTarif(const std::string& date) override { m_currentTarif = date; }
    const FallbackTarifValues& GetDefaultTarifValues() const override { return m_defaultTarif; }
    bool IsBtx() const override { return m_btx; }
    std::filesystem::path GetProgramFolder() const override { return m_programFolder; }
    std::filesystem::path GetDataFolder() const override { return m_dataFolder; }

    void SetFilter(const TarifFilter& filter) { m_filter = filter; }
    void SetFilterProvider(const std::string& ids) { m_filterProvider = ids; }
    void SetNotInFilterProvider(const std::string& ids) { m_notInFilterProvider = ids; }
    const std::string& GetCurrentTarif() const { return m_currentTarif; }
    // Gives write access to the same object that GetDefaultTarifValues returns, so an edit shows
    // at once through references already handed out.
    FallbackTarifValues& DefaultTarifValues() { return m_defaultTarif; }
    void SetBtx(bool btx) { m_btx = btx; }
    void SetProgramFolder(const std::filesystem::path& folder) { m_programFolder = folder; }
    void SetDataFolder(const std::filesystem::path& folder) { m_dataFolder = folder; }

private:
    TarifFilter m_filter;
    std::string m_filterProvider;
    std::string m_notInFilterProvider;
    std::string m_currentTarif;
    FallbackTarifValues m_defaultTarif;
    bool m_btx = false;
    std::filesystem::path m_programFolder;
    // Empty until SetDataFolder is called, unlike the program folder, which the constructor fills.
    std::filesystem::path m_dataFolder;
};
