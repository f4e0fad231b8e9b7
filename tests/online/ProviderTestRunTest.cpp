#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/ProviderCheck.h"
#include "online/TarifUpdate.h"
#include "tariff/Tarif.h"
#include "tests/online/OnlineTestSupport.h"

namespace {

// The main window's side of the test: a scripted download dialog with its
// measurement, and the result windows it was asked for.
class SpeedTestHost : public onlinetest::FakeOnlineHost {
public:
    int RunProviderTestDialog(CTarifUpdate&, SpeedMeasurement& m) override
    {
        ++dialogs;
        m = measurement;
        return result;
    }
    void ShowProviderTestResult(const std::string& id) override { shown.push_back(id); }
    void SetMainWindowText(const std::string& text) override { titles.push_back(text); }

    SpeedMeasurement measurement;
    int result = 1;
    int dialogs = 0;
    std::vector<std::string> shown;
    std::vector<std::string> titles;
};

class ProviderTestRun : public settingstest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        WriteConfig(settingstest::kMinimalConfig);
        host = std::make_unique<SpeedTestHost>();
        std::filesystem::create_directories(host->settings.GetDataFolder());
        tarif.SetId("T1");
    }
    std::vector<CProviderCheckData> Stored() { return providercheck::Load(host->settings.GetDataFolder()); }

    std::unique_ptr<SpeedTestHost> host;
    CTarif tarif;
};

TEST_F(ProviderTestRun, MeasuredSpeedIsStoredAndShown)
{
    host->measurement = {true, 100000, 10000};
    CTarifUpdate update(host.get());
    update.RunProviderTest(&tarif);
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].m_providerId, "T1");
    EXPECT_EQ(stored[0].m_speed, "9,766");
    EXPECT_EQ(host->shown, std::vector<std::string>{"T1"});
    EXPECT_EQ(host->titles, (std::vector<std::string>{"Starte Anbieter-Test...", "Anbieter-Test läuft...",
                                                      "Anbieter-Test beendet"}));
}

TEST_F(ProviderTestRun, NoTimeOrNoLineMeasuresNothing)
{
    host->measurement = {true, 100000, 0};
    CTarifUpdate update(host.get());
    update.RunProviderTest(&tarif);
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(host->shown.empty());

    host->lineStates = {0};
    host->measurement = {true, 100000, 10000};
    EXPECT_FALSE(update.RunProviderTest(&tarif));
    EXPECT_EQ(host->dialogs, 1);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(host->titles.back(), "Anbieter-Test läuft...");
}

TEST_F(ProviderTestRun, TransferErrorOfTheDialogIsThrown)
{
    host->result = 103;
    CTarifUpdate update(host.get());
    EXPECT_THROW(update.RunProviderTest(&tarif), CHttpTransferException);
    EXPECT_TRUE(Stored().empty());
}

}  // namespace
