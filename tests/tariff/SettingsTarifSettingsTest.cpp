/*
 * Stores a filter and two provider lists through one CSettings object, then reads them back
 * through a SettingsTarifSettings built on a second one, so the values have to outlive the first
 * object. A write through the view is checked the same way, with a third CSettings.
 */
#include "tariff/SettingsTarifSettings.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "tariff/TarifFilter.h"
#include "tests/support/TestRoot.h"

namespace fs = std::filesystem;

TEST(SettingsTarifSettings, ReadsAndWritesThroughTheSettingsObject)
{
    fs::path root = testsupport::FreshMachine("SettingsTarifSettings");
    fs::path program = root / "program";
    fs::create_directories(program);
    platform::SetProgramFolder(program);
    fs::copy_file(fs::path(SOURCE_DIR) / "resources/secrets.ini", program / "secrets.ini");

    {
        CSettings settings;
        TarifFilter filter;
        filter.m_pulse60 = true;
        filter.m_onlyRegistration = true;
        settings.SetFilter(filter);
        settings.SetFilterProvider("id-1<id-2");
        settings.SetNotInFilterProvider("id-3");
    }
    CSettings settings;
    SettingsTarifSettings view(settings, true);
    // The first digit stands for m_onlyRegistration and the last for m_pulse60, so the two flags
    // set above read back as 100001.
    EXPECT_EQ(FormatTarifFilter(view.GetFilter()), "100001");
    EXPECT_EQ(view.GetFilterProvider(), "id-1<id-2");
    EXPECT_EQ(view.GetNotInFilterProvider(), "id-3");
    EXPECT_TRUE(view.IsBtx());
    EXPECT_EQ(view.GetDefaultTarifValues().id, "id-10034");
    EXPECT_EQ(view.GetProgramFolder(), program);
    EXPECT_EQ(view.GetDataFilePath("tarif.dat"), program / "tarif.dat");
    view.SetCurrentTarif("2026-12-01 10:00:00");
    EXPECT_EQ(CSettings().GetCurrentTarif(), "2026-12-01 10:00:00");
}
