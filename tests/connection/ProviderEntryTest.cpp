// The paths of providers with their own phone-book entry.
#include "tests/connection/ConnectionTestSupport.h"

#include <algorithm>

#include <gmock/gmock.h>

#include "connection/MainWindowIds.h"
#include "platform/MessageBox.h"
#include "rasapi/Machine.h"
#include "tests/support/TestRoot.h"

using namespace conntest;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

class ProviderEntry : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        writeNetwork("[defaults]\nresult=connect\n");
    }
    void answerBoxes(const std::string& script) { testsupport::WriteFile(platform::MessageBoxAnswersFile(), script); }
    std::string dialedLog() { return testsupport::ReadFile(rasapi::DialedLogFile()); }
};

TEST_F(ProviderEntry, NewEntryGetsAFreeNameAndItsAssignment)
{
    CTarif& tarif = makeTarif("id-7", "0193101");
    tarif.SetName("Anbieter");
    makeProvider();
    useModule();
    addEntry("Anbieter", "1");
    addEntry("Anbieter(1)", "1");
    answerBoxes("YES Wollen sie wirklich\n");
    dialogs.newConnectionResult = platform::IDOK;
    dialogs.newConnection.entryName = "Mein Zugang";
    dialogs.newConnection.userName = "nordlicht";
    dialogs.newConnection.password = "surfen";
    dialogs.newConnection.savePassword = true;
    dialogs.newConnection.activationDate = COleDateTime(2026, 5, 1, 0, 0, 0);

    std::string entry, password;
    EXPECT_EQ(provider->CreateProviderEntry(&modul, &tarif, entry, password), 0);
    EXPECT_EQ(dialogs.proposedEntryName, "Anbieter(2)");
    EXPECT_TRUE(dialogs.lockedLogin);  // its login comes with the tariff
    EXPECT_EQ(entry, "Mein Zugang");
    EXPECT_EQ(password, "surfen");
    EXPECT_TRUE(tarif.IsRegistered());
    EXPECT_EQ(entryNumber("Mein Zugang"), "0193101");
    COleDateTime date;
    EXPECT_EQ(provider->GetZuordnung()->Lookup("id-7", date), "Mein Zugang");
    EXPECT_EQ(date, COleDateTime(2026, 5, 1, 0, 0, 0));
    EXPECT_THAT(window.messages, Contains(mainwnd::WM_REFRESHLISTCTRL));
    // The dialer protection allows the entry the program made, also in the
    // next run.
    const std::vector<CRasEntrySettings>& allowed = settings->GetValidRasEntries();
    EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(), [](const CRasEntrySettings& e) {
        return e.GetName() == "Mein Zugang" && e.GetNumber() == "0193101";
    }));
    CSettings next;
    std::string stored;
    ASSERT_TRUE(next.ReadProtectedValue("ValidRasEntries", next.GetKeyString(), stored));
    EXPECT_THAT(stored, HasSubstr("Mein Zugang\t\t\t0193101\t\t\t1\t\t\t\n"));

    // And away again.
    EXPECT_TRUE(provider->DeleteProviderEntry(&tarif));
    EXPECT_FALSE(tarif.IsRegistered());
    EXPECT_EQ(provider->GetZuordnung()->Lookup("id-7", date), "null");
    CUT_RAS ras;
    EXPECT_NE(ras.DoesEntryExist("Mein Zugang"), 0);
}

TEST_F(ProviderEntry, RefusedQuestionCreatesNothing)
{
    CTarif& tarif = makeTarif("id-7", "0193101");
    tarif.SetRegistrationRequired(true);
    tarif.SetBasicFee(4.95f);
    makeProvider();
    answerBoxes("NO Anmeldung\n");
    std::string entry, password;
    EXPECT_EQ(provider->CreateProviderEntry(&modul, &tarif, entry, password), CActiveProvider::kDialCancelled);
    ASSERT_FALSE(boxes().empty());
    EXPECT_THAT(boxes().back().text, HasSubstr("(Monatliche Grundgebühr des Anbieters : 4.95 EUR)"));
    EXPECT_TRUE(dialogs.proposedEntryName.empty());
}

TEST_F(ProviderEntry, RegisteredProviderWithoutAssignmentDialsNothing)
{
    CTarif& tarif = makeTarif("id-7", "0193101");
    tarif.SetRegistrationRequired(true);
    makeProvider();
    useModule();
    ASSERT_TRUE(provider->Initialize());
    tarif.SetRegistered(true);
    provider->SetCurrentTarif(&tarif);
    EXPECT_TRUE(provider->Connect());
    EXPECT_EQ(dialedCount(), 0);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, "Fehler beim Lesen der Zuordnungsdaten ( gavro.dat )!");
}

TEST_F(ProviderEntry, RegisteredProviderDialsItsEntryWithTheSavedLogin)
{
    CTarif& tarif = makeTarif("id-7", "0193101");
    tarif.SetRegistrationRequired(true);
    testsupport::WriteFile(programFolder / "Gavro.dat", "id-7=Zugang|1/1/2026 0:0:0;");
    makeProvider();
    useModule();
    ASSERT_TRUE(provider->Initialize());
    addEntry("Zugang", "0193101");
    ASSERT_EQ(rasEntry.UpdateDialEntryProperties("Zugang", provider->GetActiveConnection(), "kunde", "geheim", true),
              0);
    EXPECT_TRUE(tarif.IsRegistered());
    provider->SetCurrentTarif(&tarif);
    ASSERT_TRUE(provider->Connect());
    EXPECT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_EQ(dialogs.loginShown, 0);
    EXPECT_THAT(dialedLog(), HasSubstr("Zugang;0193101;Standardmodem;kunde"));
    EXPECT_TRUE(provider->HangUp());
}

// A cancel that comes while a dialog before the dial is open (a caller's
// command does so) is not forgotten when the user then says OK.
TEST_F(ProviderEntry, ACancelWhileTheFreeMinutesDialogIsOpenEndsTheConnectBeforeItDials)
{
    CTarif& tarif = makeTarif("id-7", "0193101");
    tarif.SetHasFreeMinutes(true);
    makeProvider();
    ASSERT_TRUE(provider->Initialize());
    provider->SetCurrentTarif(&tarif);
    dialogs.freeMinutesResult = platform::IDOK;
    dialogs.onFreeMinutes = [&] { provider->CancelDial(); };
    EXPECT_TRUE(provider->Connect());
    EXPECT_EQ(dialogs.freeMinutesShown, std::vector<std::string>{"id-7"});
    EXPECT_EQ(dialedCount(), 0);
    EXPECT_EQ(provider->GetConnectionState(-1), 0);
    EXPECT_TRUE(boxes().empty());
    // The next connect dials again.
    dialogs.onFreeMinutes = nullptr;
    EXPECT_TRUE(provider->Connect());
    EXPECT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_TRUE(provider->HangUp());
}

TEST_F(ProviderEntry, FreeMinutesDialogRefusedEndsTheDial)
{
    CTarif& tarif = makeTarif("id-7", "0193101");
    tarif.SetHasFreeMinutes(true);
    makeProvider();
    ASSERT_TRUE(provider->Initialize());
    provider->SetCurrentTarif(&tarif);
    EXPECT_TRUE(provider->Connect());
    EXPECT_EQ(dialogs.freeMinutesShown, std::vector<std::string>{"id-7"});
    EXPECT_EQ(dialedCount(), 0);
    EXPECT_EQ(provider->GetConnectionState(-1), 0);
}

}  // namespace
