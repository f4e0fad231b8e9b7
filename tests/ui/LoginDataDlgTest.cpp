/*
 * Runs the login data dialog against the fake controller and checks what OK, an invalid entry and
 * Delete do to the dialog's values, to the assignment file and to the controller. The fixture
 * makes T1 the current tariff; the assignment tests write records for the store and load them
 * before they build the dialog, which presets its activation day from them. Whether the dialog
 * changed the assignments is judged by comparing the file's text before and after.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "platform/MessageBox.h"
#include "tariff/Zuordnung.h"
#include "tests/ui/FreeMinutesTestHost.h"
#include "ui/DlgEditAnmeldung.h"

namespace {

using namespace uidialogtest;

// The ids must agree with those in the localisation file: "Text_0=1060:SP" below addresses the
// same control as kSave.
constexpr int kUserName = 1057, kSave = 1060, kPassword = 1069, kDay = 1090, kDayLabel = 1103, kDelete = 3;

class LoginDataDlgTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        controller->currentTarif = controller->AddTarif("T1", false, false);
        // A second provider, so that a test can show that its record survives a change to T1.
        controller->AddTarif("T2", false, false);
    }
    // Records have the form id=entry|day/month/year time and end with a semicolon. The day comes
    // first: "5/3/2026" is shown as 05.03.2026.
    void WriteAssignments(const std::string& records)
    {
        testsupport::WriteFile(programFolder / CZuordnung::kFileName, records);
        ASSERT_TRUE(controller->assignments.Load());
    }
    std::string Assignments() const { return testsupport::ReadFile(programFolder / CZuordnung::kFileName); }
};

TEST_F(LoginDataDlgTest, CaptionNamesTheProviderAndOkReturnsTheTrimmedLogin)
{
    // strings.ge maps keys to texts, and kelpo.dat says where each goes: SP is put on control
    // 1060. Both files are written before the dialog is built.
    testsupport::WriteFile(programFolder / "strings.ge", "[String Table]\r\nLT=Benutzerdaten\r\nSP=Kennwort merken\r\n");
    testsupport::WriteFile(programFolder / "kelpo.dat", "[DlgEditAnmeldung]\r\nTitle=LT\r\nText_0=1060:SP\r\n");
    // The first flag enables Delete and the second shows the activation day; with both off, the
    // checks below expect Delete disabled and the day hidden.
    CDlgEditAnmeldung dlg(controller.get(), false, false);
    dlg.SetTarifName("Anbieter X");
    dlg.SetUserName("kunde");
    dlg.SetPassword("alt");
    dlg.SetSavePassword(true);
    dlg.show();
    // The provider's name wins over the localised title "Benutzerdaten".
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Anmeldungsdaten 'Anbieter X'");
    auto* save = qobject_cast<QAbstractButton*>(FindControl(&dlg, kSave));
    EXPECT_EQ(save->text().toStdString(), "Kennwort merken");
    EXPECT_TRUE(save->isChecked());
    EXPECT_EQ(Text(&dlg, kPassword), "alt");
    EXPECT_EQ(Edit(&dlg, kPassword)->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(Visible(&dlg, kDay));
    EXPECT_FALSE(Visible(&dlg, kDayLabel));
    EXPECT_FALSE(Enabled(&dlg, kDelete));

    Type(&dlg, kUserName, "  neu ");
    Type(&dlg, kPassword, " neues ");
    // The box was preset as checked, so this click clears it and GetSavePassword turns false.
    save->click();
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetUserName(), "neu");
    EXPECT_EQ(dlg.GetPassword(), "neues");
    EXPECT_FALSE(dlg.GetSavePassword());
}

TEST_F(LoginDataDlgTest, EmptyUserNameIsRefused)
{
    CDlgEditAnmeldung dlg(controller.get(), false, false);
    // A blank and a tab count as empty, because the name is trimmed before the check.
    dlg.SetUserName(" \t");
    dlg.show();
    Press(&dlg, platform::IDOK);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Der Benutzername darf nicht leer sein !"});
    EXPECT_EQ(dlg.focusWidget(), Edit(&dlg, kUserName));
}

TEST_F(LoginDataDlgTest, OnlyAChangedActivationDayRewritesTheAssignment)
{
    WriteAssignments("T1=Eintrag1|5/3/2026 0:0:0;T2=Eintrag2|1/1/2026 0:0:0;");
    const std::string before = Assignments();
    {
        CDlgEditAnmeldung dlg(controller.get(), false, true);
        dlg.SetUserName("kunde");
        dlg.show();
        EXPECT_TRUE(Visible(&dlg, kDay));
        EXPECT_EQ(Text(&dlg, kDay), "05.03.2026");
        Press(&dlg, platform::IDOK);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // OK with the day untouched must leave the file the same to the byte.
        EXPECT_EQ(Assignments(), before);
    }
    CDlgEditAnmeldung dlg(controller.get(), false, true);
    dlg.SetUserName("kunde");
    dlg.show();
    Type(&dlg, kDay, "06.03.2026");
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetActivationDay(), COleDateTime(2026, 3, 6, 0, 0, 0));
    // Lookup returns the entry name and writes the day into its second argument.
    COleDateTime day;
    EXPECT_EQ(controller->assignments.Lookup("T1", day), "Eintrag1");
    EXPECT_EQ(day, COleDateTime(2026, 3, 6, 0, 0, 0));
    // T2 keeps its entry although the store was rewritten for T1.
    EXPECT_EQ(controller->assignments.Lookup("T2", day), "Eintrag2");
}

TEST_F(LoginDataDlgTest, ProviderWithoutAssignmentGetsNoneFromANewDay)
{
    WriteAssignments("T2=Eintrag2|1/1/2026 0:0:0;");
    const std::string before = Assignments();
    CDlgEditAnmeldung dlg(controller.get(), false, true);
    dlg.SetUserName("kunde");
    dlg.show();
    EXPECT_EQ(Text(&dlg, kDay), "09.12.2026");  // today
    Type(&dlg, kDay, "01.12.2026");
    Press(&dlg, platform::IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The new day is accepted, but with no record for T1 there is nothing to change, and none is
    // created.
    EXPECT_EQ(Assignments(), before);
}

TEST_F(LoginDataDlgTest, DeleteAsksFirstAndEndsWithCancel)
{
    CDlgEditAnmeldung dlg(controller.get(), true, false);
    dlg.SetUserName("kunde");
    dlg.show();
    ASSERT_TRUE(Enabled(&dlg, kDelete));

    // The first Delete is declined and leaves the dialog open; the second is confirmed.
    Answer("NO\nYES\n");
    Press(&dlg, kDelete);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(controller->deleted.empty());

    Press(&dlg, kDelete);
    // A deletion ends the dialog with the same result as Cancel, so a caller does not take it for
    // an accepted login.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(controller->deleted, std::vector<CTarif*>{controller->currentTarif});

    const auto boxes = platform::ReadMessageBoxLog();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "Vorlando 3.2");
    EXPECT_EQ(boxes[0].flags, platform::MB_YESNO | platform::MB_ICONQUESTION);
    // rfind with position 0 can match only at the start, so this tests how the text begins.
    EXPECT_EQ(boxes[0].text.rfind("Achtung: Informationen wie Anmeldungsdaten", 0), 0u);
    EXPECT_NE(boxes[0].text.find("verloren.\nSoll der"), std::string::npos);
}

}  // namespace
