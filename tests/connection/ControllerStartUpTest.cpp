// The dial controller's start-up check.
#include "tests/connection/ConnectionTestSupport.h"

#include <gmock/gmock.h>

#include "platform/Env.h"
#include "tests/support/TestRoot.h"

using namespace conntest;
using ::testing::HasSubstr;

namespace {

class ControllerStartUp : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        own = settings->GetConfig().GetEntryName();
    }
    std::string own;
};

TEST_F(ControllerStartUp, MissingRasOrSocketsEndTheProgramWithTheirText)
{
    testsupport::WriteFile(platform::PlatformRoot() / "absent", "RASAPI32.DLL\n");
    makeProvider();
    EXPECT_FALSE(provider->Initialize());
    EXPECT_TRUE(window.closed);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_THAT(boxes()[0].text, HasSubstr("Das DFÜ-Netzwerk ist nicht oder in der falschen Version"));
    EXPECT_EQ(boxes()[0].flags & platform::MB_ICONMASK, platform::MB_ICONSTOP);

    // Sockets are checked first.
    window.closed = false;
    provider->SetSocketStartup([] { return false; });
    EXPECT_FALSE(provider->Initialize());
    EXPECT_TRUE(window.closed);
    ASSERT_FALSE(boxes().empty());
    EXPECT_THAT(boxes().back().text, HasSubstr("Fehler beim initialisieren der Windows Sockets."));
}

TEST_F(ControllerStartUp, OwnEntryIsCreatedThenItsNumberResetAtEveryStart)
{
    makeProvider();
    ASSERT_TRUE(provider->Initialize());
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(entryNumber(own), settings->GetDefaultTarifValues().phoneNumber);

    rasEntry.edits.clear();
    ASSERT_TRUE(provider->Initialize());
    EXPECT_EQ(entryNumber(own), "0");
    EXPECT_EQ(rasEntry.edits, std::vector<std::string>{own + ";0;keep"});
}

TEST_F(ControllerStartUp, OwnEntryThatCannotBeCreatedEndsTheProgram)
{
    settings->SetDefaultDFUDeviceName("Kein Geraet");
    makeProvider();
    EXPECT_FALSE(provider->Initialize());
    EXPECT_TRUE(window.closed);
    auto all = boxes();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_THAT(all[0].text, HasSubstr("Fehler 87 :  "));
    EXPECT_THAT(all[1].text, HasSubstr("konnte nicht erzeugt werden. Programm wird beendet!"));
}

TEST_F(ControllerStartUp, CancelledWizardClosesWithoutBoxAndAFinishedOneSetsFirstRunDefaults)
{
    settings->SetDefaultDFUDeviceName("DEFAULT");
    makeProvider();
    EXPECT_FALSE(provider->Initialize());
    EXPECT_TRUE(window.closed);
    EXPECT_TRUE(boxes().empty());

    settings->SetPOP3("1");
    dialogs.wizardResult = DialControllerDialogs::kWizardFinished;
    // The wizard chose the device.
    dialogs.onWizard = [&] { settings->SetDefaultDFUDeviceName("Standardmodem"); };
    window.closed = false;
    EXPECT_TRUE(provider->Initialize());
    EXPECT_FALSE(window.closed);
    EXPECT_EQ(settings->GetPOP3(), "0");
    EXPECT_EQ(settings->GetPOP3Postfach(), "Benutzer");
}

TEST_F(ControllerStartUp, UnreadableProviderCheckAppliesTheFirstRunDefaults)
{
    settings->SetValue("ProviderCheck", "X");
    settings->SetPOP3Postfach("jemand");
    makeProvider();
    ASSERT_TRUE(provider->Initialize());
    EXPECT_EQ(settings->GetProviderCheck(), 0);
    EXPECT_EQ(settings->GetPOP3Postfach(), "Benutzer");
}

TEST_F(ControllerStartUp, IsdnWithoutBundlingGetsTheBundlingTip)
{
    settings->SetDefaultDFUDeviceTyp("ISDN");
    settings->SetDefaultDFUDeviceName("ISDN-Adapter");
    settings->SetChannelBundling(false);
    makeProvider();
    ASSERT_TRUE(provider->Initialize());
    EXPECT_TRUE(settings->HasChannelBundlingTip());
    EXPECT_TRUE(settings->GetChannelBundlingTip());
}

TEST_F(ControllerStartUp, RebuiltAllowedEntriesLeaveOutPremiumNumbers)
{
    addEntry("Alpha", "0193101");
    addEntry("Beta", "0190555123");
    // A number longer than 20 characters still counts.
    addEntry("Gamma", "01019019310112345678901");
    testsupport::WriteFile(programFolder / "Gavro.dat",
                           "id-a=Alpha|1/1/2026 0:0:0;id-b=Beta|1/1/2026 0:0:0;id-c=Gamma|1/1/2026 0:0:0;");
    for (const char* id : {"id-a", "id-b", "id-c"})
        makeTarif(id, "0");
    makeProvider();
    useModule();
    ASSERT_TRUE(provider->Initialize());
    auto names = [](const std::vector<CRasEntrySettings>& list) {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e.GetName() + "=" + e.GetNumber());
        return out;
    };
    const std::vector<std::string> expected = {"Alpha=0193101", "Gamma=01019019310112345678901"};
    EXPECT_EQ(names(settings->GetValidRasEntries()), expected);

    // Stored signed: the next settings object reads the same list.
    CSettings later;
    later.LoadDialerProtection();
    EXPECT_EQ(names(later.GetValidRasEntries()), expected);
}

}  // namespace
