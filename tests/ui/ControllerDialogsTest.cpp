// The dial controller opening the real dialogs, answered through their
// buttons, with the dialing library writing the entries into the RAS
// stand-in's phone book.
#include "tests/connection/ConnectionTestSupport.h"

#include <cstdlib>

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QLineEdit>

#include "connection/RasEntryAdapter.h"
#include "foundation/gui/ControlId.h"
#include "platform/Clock.h"
#include "rasapi/Machine.h"
#include "tariff/TarifProtocol.h"
#include "tests/support/TestRoot.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControllerDialogs.h"

using ::testing::HasSubstr;

namespace {

// FindControl searches by these numbers, and they are repeated here by value, so renumbering a
// control in a dialog needs the same change here.
constexpr int kUserName = 1057, kNewPassword = 1058, kEntryName = 1059, kSavePassword = 1060;
// The login dialog has its own password field but shares kUserName with the dialog for a new
// connection.
constexpr int kLoginPassword = 1069;
constexpr int kMinutes = 1010, kHours = 1013;

// qobject_cast gives null for a control of another class, and Text and Type use the result
// unchecked: the id passed to them must belong to a line edit.
QLineEdit* Edit(QWidget* dialog, int controlId) { return qobject_cast<QLineEdit*>(FindControl(dialog, controlId)); }
std::string Text(QWidget* dialog, int controlId) { return Edit(dialog, controlId)->text().toStdString(); }
void Type(QWidget* dialog, int controlId, const std::string& text)
{
    Edit(dialog, controlId)->setText(QString::fromStdString(text));
}
// click() runs the button's directly connected handlers before it returns, so a test can look at
// the outcome on its next line. On a tick box it toggles the state rather than setting it.
void Press(QWidget* dialog, int controlId)
{
    qobject_cast<QAbstractButton*>(FindControl(dialog, controlId))->click();
}

class ControllerDialogsTest : public conntest::ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        writeNetwork("[defaults]\nresult=connect\n");
    }
    void TearDown() override
    {
        ConnectionTest::TearDown();
        // The other window tests run in real time.
        ::unsetenv("PLATFORM_TIME_SCALE");
        // The scale holds for the whole process and would carry over into tests that run after
        // this one.
        platform::clock::SetTimeScaleForTest(1.0);
    }

    // Call this before Initialize and Connect. The provider has to exist first, since the adapter
    // and the dialogs are attached to it by pointer; the fixture keeps ownership of both.
    void makeControllerWithDialogs()
    {
        makeProvider();
        provider->SetRasEntry(&adapter);
        controllerDialogs = std::make_unique<ControllerDialogs>(provider.get(), nullptr);
        provider->SetDialogs(controllerDialogs.get());
    }
    void answerBoxes(const std::string& script) { testsupport::WriteFile(platform::MessageBoxAnswersFile(), script); }
    std::string dialedLog() { return testsupport::ReadFile(rasapi::DialedLogFile()); }
    // Reads the entry back through the adapter and drops the password. Callers preset `saved` to
    // the opposite of what they expect, so a flag that was never written fails the test.
    std::string storedUser(const std::string& entry, bool& saved)
    {
        std::string user, password;
        adapter.GetSimpleDialEntryProperties(entry, provider->GetActiveConnection(), user, password, saved);
        return user;
    }

    RasEntryAdapter adapter;
    std::unique_ptr<ControllerDialogs> controllerDialogs;
};

TEST_F(ControllerDialogsTest, NewConnectionDialogCreatesTheEntryWithTheGivenLogin)
{
    CTarif& tarif = makeTarif("id-9", "0193101");
    tarif.SetName("Nordnetz");
    tarif.SetRegistrationRequired(true);
    makeControllerWithDialogs();
    useModule();
    ASSERT_TRUE(provider->Initialize());
    // Takes the name that the dialog is given first, so that its first OK is refused.
    addEntry("Belegt", "0193999");
    provider->SetCurrentTarif(&tarif);
    answerBoxes("YES Anmeldung\nOK existiert bereits\n");

    std::string proposed;
    bool loginOpen = false;
    bool stayedOnTakenName = false;
    // Has to be set up before Connect, which does not return until the modal dialog is closed. An
    // ASSERT in the lambda leaves only the lambda, so findings are copied into locals and compared
    // after Connect.
    uitest::WhenModal([&](QWidget* dialog) {
        ASSERT_NE(dialog, nullptr);
        proposed = Text(dialog, kEntryName);
        loginOpen = Edit(dialog, kUserName)->isEnabled();
        Type(dialog, kEntryName, "Belegt");
        Type(dialog, kUserName, "kunde");
        Type(dialog, kNewPassword, "geheim");
        Press(dialog, kSavePassword);
        Press(dialog, platform::IDOK);
        // The library's name check refuses an entry that exists.
        stayedOnTakenName = dialog->isVisible();
        // The blanks around the name must be trimmed, as the lookup below expects "Nordnetz
        // privat". User and password are not typed again: they have to survive the refused OK.
        Type(dialog, kEntryName, " Nordnetz privat ");
        Press(dialog, platform::IDOK);
    });
    EXPECT_TRUE(provider->Connect());

    EXPECT_EQ(proposed, "Nordnetz");
    EXPECT_TRUE(loginOpen) << "a provider with registration takes the user's login";
    EXPECT_TRUE(stayedOnTakenName);
    EXPECT_THAT(boxes().back().text, HasSubstr("existiert bereits"));
    COleDateTime date;
    EXPECT_EQ(provider->GetZuordnung()->Lookup("id-9", date), "Nordnetz privat");
    EXPECT_TRUE(tarif.IsRegistered());
    bool saved = false;
    EXPECT_EQ(storedUser("Nordnetz privat", saved), "kunde");
    EXPECT_TRUE(saved);
    EXPECT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_THAT(dialedLog(), HasSubstr("Nordnetz privat;0193101;Standardmodem;kunde"));
    EXPECT_TRUE(provider->HangUp());
}

TEST_F(ControllerDialogsTest, LoginDialogStoresTheLoginOfARegisteredEntryBeforeDialing)
{
    CTarif& tarif = makeTarif("id-9", "0193101");
    tarif.SetName("Nordnetz");
    tarif.SetRegistrationRequired(true);
    // Ties the tariff id to an existing entry before the provider is made, so Connect asks only
    // for the login instead of proposing a new entry.
    testsupport::WriteFile(programFolder / "Gavro.dat", "id-9=Zugang|1/1/2026 0:0:0;");
    makeControllerWithDialogs();
    useModule();
    ASSERT_TRUE(provider->Initialize());
    addEntry("Zugang", "0193101");
    provider->SetCurrentTarif(&tarif);

    std::string caption;
    uitest::WhenModal([&](QWidget* dialog) {
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle().toStdString();
        Type(dialog, kUserName, "kundin");
        Type(dialog, kLoginPassword, "anders");
        Press(dialog, platform::IDOK);
    });
    EXPECT_TRUE(provider->Connect());
    // The caption names the tariff, not the entry "Zugang".
    EXPECT_EQ(caption, "Anmeldungsdaten 'Nordnetz'");
    bool saved = true;
    EXPECT_EQ(storedUser("Zugang", saved), "kundin");
    EXPECT_FALSE(saved) << "the box was left unticked";
    EXPECT_THAT(dialedLog(), HasSubstr("Zugang;0193101;Standardmodem;kundin"));
    EXPECT_TRUE(provider->HangUp());
}

TEST_F(ControllerDialogsTest, FreeMinutesDialogRecordsTheUsageBeforeTheFirstCall)
{
    CTarif& tarif = makeTarif("id-5", "0193555");
    tarif.SetHasFreeMinutes(true);
    makeControllerWithDialogs();
    useModule();
    ASSERT_TRUE(provider->Initialize());
    provider->SetCurrentTarif(&tarif);

    uitest::WhenModal([&](QWidget* dialog) {
        ASSERT_NE(dialog, nullptr);
        Type(dialog, kHours, "2");
        Type(dialog, kMinutes, "30");
        Press(dialog, platform::IDOK);
    });
    EXPECT_TRUE(provider->Connect());
    const CTarifProtocol* record = modul.GetProtocolMap().Lookup("id-5");
    ASSERT_NE(record, nullptr);
    // 2 hours and 30 minutes are stored as 2 * 60 + 30 = 150 minutes.
    EXPECT_EQ(record->GetMinutes(), 150);
    EXPECT_EQ(provider->GetConnectionState(-1), 1);
    EXPECT_TRUE(provider->HangUp());
}


}  // namespace
