#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFont>

#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "tariff/TarifProtocol.h"
#include "tests/ui/FreeMinutesTestHost.h"
#include "ui/DialogNeuVerb.h"

namespace {

using namespace uidialogtest;

// The password field is 1058 here but 1069 in the login data dialog, so these constants can't be
// shared between the two tests.
constexpr int kUserName = 1057, kPassword = 1058, kEntryName = 1059, kSave = 1060, kDay = 1090;

class NewConnectionDlgTest : public DialogTest {
protected:
    void Prepare(CDialogNeuVerb& dlg, CTarif* tarif)
    {
        dlg.SetTarif(tarif);
        dlg.SetActiveProvider(controller.get());
        // Answers 1, meaning taken, for "Vorhanden" and 0 for other names. The lambda writes to
        // the fixture, so the dialog must not outlive it.
        dlg.SetRasConnection([this](const std::string& name) {
            checked.push_back(name);
            return name == "Vorhanden" ? 1 : 0;
        });
    }
    std::vector<std::string> checked;
};

TEST_F(NewConnectionDlgTest, OkReturnsTheTrimmedValuesAndTheActivationDay)
{
    CTarif* tarif = controller->AddTarif("T1", false, false);
    CDialogNeuVerb dlg;
    Prepare(dlg, tarif);
    dlg.SetEntryName("  Mein Anbieter ");
    dlg.SetUserName(" kunde\t");
    dlg.SetPassword(" geheim ");
    dlg.show();
    // The preset is shown as it was given; trimming happens only on OK.
    EXPECT_EQ(Text(&dlg, kEntryName), "  Mein Anbieter ");
    EXPECT_EQ(Edit(&dlg, kPassword)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Text(&dlg, kDay), "09.12.2026");
    EXPECT_EQ(dlg.focusWidget(), Edit(&dlg, kUserName));
    EXPECT_FALSE(qobject_cast<QAbstractButton*>(FindControl(&dlg, kSave))->isChecked());

    // The box starts unchecked, so one click turns saving on.
    Press(&dlg, kSave);
    Type(&dlg, kDay, "01.12.2026");
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The lookup ran once and already got the trimmed name.
    EXPECT_EQ(checked, std::vector<std::string>{"Mein Anbieter"});
    EXPECT_EQ(dlg.GetEntryName(), "Mein Anbieter");
    EXPECT_EQ(dlg.GetUserName(), "kunde");
    EXPECT_EQ(dlg.GetPassword(), "geheim");
    EXPECT_TRUE(dlg.GetSavePassword());
    EXPECT_EQ(dlg.GetActivationDay(), COleDateTime(2026, 12, 1, 0, 0, 0));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(NewConnectionDlgTest, RefusesEmptyNamesATakenNameAndUnreadableFields)
{
    struct Case {
        const char* entry;
        const char* user;
        const char* day;
        int focus;
        const char* message;
    };
    // One character over the limit of 50. It must outlive cases, which keeps a pointer to its
    // characters.
    const std::string longName(51, 'x');
    // One fault per row, with the field that should get the focus. The blanks around "Vorhanden"
    // show that the name is trimmed before the lookup, and 32.13.2026 has neither a valid day nor
    // a valid month.
    const Case cases[] = {
        {"  ", "kunde", "09.12.2026", kEntryName, "Der Verbindungsname darf nicht leer sein !"},
        {"Neu", " ", "09.12.2026", kUserName, "Der Benutzername darf nicht leer sein !"},
        {" Vorhanden ", "kunde", "09.12.2026", kEntryName,
         "Eine DFÜ-Verbindung unter diesem Namen existiert bereits.\nBitte wählen Sie einen anderen Verbindungsnamen !"},
        {"Neu", "kunde", "32.13.2026", kDay, "Bitte geben Sie ein gültiges Datum und eine gültige Uhrzeit ein."},
        {"Neu", longName.c_str(), "09.12.2026", kUserName, "Bitte geben Sie nicht mehr als 50 Zeichen ein."},
    };
    CTarif* tarif = controller->AddTarif("T1", false, false);
    for (const Case& c : cases) {
        // The log would otherwise grow from case to case, and the check below expects exactly one
        // box.
        std::filesystem::remove(platform::MessageBoxLogFile());
        // A refused dialog stays open, so each case gets a new one.
        CDialogNeuVerb dlg;
        Prepare(dlg, tarif);
        dlg.show();
        Type(&dlg, kEntryName, c.entry);
        Type(&dlg, kUserName, c.user);
        Type(&dlg, kDay, c.day);
        Press(&dlg, platform::IDOK);
        EXPECT_TRUE(dlg.isVisible()) << c.message;
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(dlg.focusWidget(), Edit(&dlg, c.focus)) << c.message;
    }
    // The log was cleared at the start of each round, so this is the box of the last case.
    const auto boxes = platform::ReadMessageBoxLog();
    EXPECT_EQ(boxes.back().caption, "Vorlando 3.2");
    // The name check runs only once every field was read and both names are there.
    EXPECT_EQ(checked, std::vector<std::string>{"Vorhanden"});
}

TEST_F(NewConnectionDlgTest, LockedLoginShowsThePresetsDisabledAndAlwaysSaves)
{
    CTarif* tarif = controller->AddTarif("T1", false, false);
    CDialogNeuVerb dlg;
    Prepare(dlg, tarif);
    dlg.SetLoginLocked(true);
    dlg.SetEntryName("Anbieter T1");
    dlg.SetUserName("frei");
    dlg.SetPassword("frei");
    dlg.show();
    // A locked login also locks the activation day and the save box; only the connection's name
    // can still be edited.
    for (int controlId : {kUserName, kPassword, kDay, kSave})
        EXPECT_FALSE(Enabled(&dlg, controlId)) << controlId;
    EXPECT_TRUE(Enabled(&dlg, kEntryName));
    EXPECT_EQ(Text(&dlg, kUserName), "frei");
    // Checked although neither the test nor a preset turned it on: the lock does that.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(FindControl(&dlg, kSave))->isChecked());
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(dlg.GetSavePassword());
    EXPECT_EQ(dlg.GetUserName(), "frei");
}

TEST_F(NewConnectionDlgTest, FreeMinutesDialogDecidesWhetherItCloses)
{
    // A tariff with free minutes makes OK open a second dialog before this one may close.
    CTarif* tarif = controller->AddTarif("T1", true, true);
    CDialogNeuVerb dlg;
    Prepare(dlg, tarif);
    dlg.SetEntryName("Mein Anbieter");
    dlg.SetUserName("kunde");
    dlg.show();

    std::string freeMinutesTitle;
    // Must be set up before OK is pressed, because Press does not return until the nested dialog
    // has been closed.
    WhenModal([&](QWidget* freeMinutes) {
        freeMinutesTitle = freeMinutes->windowTitle().toStdString();
        Press(freeMinutes, platform::IDCANCEL);
    });
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(freeMinutesTitle, "Freiminutenverwaltung");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Text(&dlg, kEntryName), "Mein Anbieter");
    EXPECT_EQ(Text(&dlg, kUserName), "kunde");
    // Cancelling the nested dialog keeps this one open with its input and stores no protocol for
    // T1.
    EXPECT_EQ(controller->modul.GetProtocolMap().Lookup("T1"), nullptr);

    WhenModal([](QWidget* freeMinutes) {
        // 1010 is the field for the minutes: the 20 typed here is the 20 that GetMinutes returns
        // at the end.
        Type(freeMinutes, 1010, "20");
        Press(freeMinutes, platform::IDOK);
    });
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // An assertion, since the next line dereferences the same lookup.
    ASSERT_NE(controller->modul.GetProtocolMap().Lookup("T1"), nullptr);
    EXPECT_EQ(controller->modul.GetProtocolMap().Lookup("T1")->GetMinutes(), 20);
}

TEST_F(NewConnectionDlgTest, LocalisesByControlIdAndOpensItsHelp)
{
    testsupport::WriteFile(programFolder / "strings.ge",
                           "[String Table]\r\nNT=Neue Verbindung\r\nSP=Kennwort merken\r\n");
    testsupport::WriteFile(programFolder / "kelpo.dat", "[DialogNeuVerb]\r\nTitle=NT\r\nText_0=1060:SP\r\n");
    CDialogNeuVerb dlg;
    // No tariff is needed for localisation and help, so null is passed.
    Prepare(dlg, nullptr);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Neue Verbindung");
    EXPECT_EQ(qobject_cast<QAbstractButton*>(FindControl(&dlg, kSave))->text().toStdString(), "Kennwort merken");
    EXPECT_EQ(Edit(&dlg, kPassword)->font().family().toStdString(), "MS Shell Dlg");  // XP

    Press(&dlg, 1000);
    // This dialog gets no controller. Its help button is pressed as well, yet the log below holds
    // a single page, so a dialog without one opens nothing.
    CDialogNeuVerb without;
    without.show();
    Press(&without, 1000);
    EXPECT_EQ(platform::ReadShellLaunchLog(),
              std::vector<std::string>{(programFolder / "VorlandoHilfe" / "3000.html").string()});
}

}  // namespace
