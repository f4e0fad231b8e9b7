#include "foundation/KelpoStrings.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "platform/Env.h"
#include "platform/OsVersion.h"
#include "tests/support/TestRoot.h"

namespace {

// Each test gets a machine and a program folder of its own for the files
// that lie beside the program.
std::filesystem::path FreshProgramFolder(const std::string& name)
{
    auto root = testsupport::FreshMachine(name);
    auto folder = root / "program";
    std::filesystem::create_directories(folder);
    platform::SetProgramFolder(folder);
    return folder;
}

}  // namespace

TEST(KelpoStrings, BuiltinTableServesWhenNoLanguageFileExists)
{
    FreshProgramFolder("strings-builtin");
    KelpoStrings strings;
    EXPECT_EQ(strings.GetString(138), "Vorlando 3.2");
    EXPECT_EQ(strings.GetString(116) + strings.GetString(117), "3.2.1.7");
    EXPECT_EQ(strings.GetString(5513).substr(0, 29), "Die Datei WININET.DLL fehlt!\n");
    EXPECT_NE(strings.GetString(5513).find("benötigt"), std::string::npos);
    EXPECT_EQ(strings.GetString(999999), "");
}

TEST(KelpoStrings, EveryBuiltinIdIsDefinedOnce)
{
    for (const auto& [id, count] : BuiltinStringIdCounts())
        EXPECT_EQ(count, 1) << "string " << id;
}

TEST(KelpoStrings, LanguageFileOverridesInWindows1252WithItsEscapes)
{
    auto folder = FreshProgramFolder("strings-override");
    testsupport::WriteFile(folder / "strings.ge",
                           "[String Table]\r\n"
                           "138=Vorlando f\xfcr Sie\r\n"
                           "5104=\r\n"
                           "200=eins\\nzwei\\r\\tdrei\r\n"
                           "201=a\\\\bc\\\\vd \"\"zitiert\"\"\r\n"
                           "202=A&&&B\r\n");
    KelpoStrings strings;
    EXPECT_EQ(strings.GetString(138), "Vorlando für Sie");
    EXPECT_EQ(strings.GetString(5104), "Vorlando 3.2");  // an empty override does not hide the built-in text
    EXPECT_EQ(strings.GetString(200), "eins\nzwei\r\tdrei");
    EXPECT_EQ(strings.GetString(201), "a\\bc\\vd \"zitiert\"");
    EXPECT_EQ(strings.GetString(202), "A&&&B");
    EXPECT_EQ(strings.GetStringByKey("138"), "Vorlando für Sie");
    EXPECT_EQ(strings.GetStringByKey("nokey"), "");

    platform::OsVersionInfo win98;
    ASSERT_TRUE(platform::OsVersionProfile("98", win98));
    platform::SetOsVersion(win98);
    EXPECT_EQ(strings.GetString(202), "A&&B");
}

TEST(KelpoStrings, FilePathsLieInTheProgramFolder)
{
    auto folder = FreshProgramFolder("strings-paths");
    KelpoStrings strings;
    EXPECT_EQ(strings.MakeFilePath(""), folder.string());
    EXPECT_EQ(strings.MakeFilePath("\\"), folder.string() + "/");
    EXPECT_EQ(strings.MakeFilePath("\\kelpo.dat"), folder.string() + "/kelpo.dat");
    EXPECT_EQ(strings.MakeFilePath("kelpo.dat"), folder.string() + "/kelpo.dat");
}

TEST(KelpoStrings, LocalizesAQtDialogByControlId)
{
    auto folder = FreshProgramFolder("strings-dialog");
    testsupport::WriteFile(folder / "strings.ge",
                           "[String Table]\r\nT=Einstellungen\r\nOK=\xdc" "bernehmen\r\nL=Hinweis\r\n"
                           "C1=Modem\r\nC2=ISDN\r\nI1=Eintrag\r\n");
    testsupport::WriteFile(folder / "kelpo.dat",
                           "[CDlgOptions]\r\nTitle=T\r\n"
                           "Text_0=1:OK\r\nText_1=2:L\r\nText_2=3:missing\r\n"
                           "Combo_0=4:C1\r\nCombo_1=4:C2\r\n"
                           "List_0=5:I1\r\nList_1=nocolon\r\nList_2=5:I1\r\n"
                           "[CDlgOther]\r\nText_0=1:L\r\nText_2=2:OK\r\n");
    QDialog dialog;
    dialog.setWindowTitle("alt");
    auto* ok = new QPushButton("OK", &dialog);
    auto* label = new QLabel("label", &dialog);
    auto* untouched = new QLabel("bleibt", &dialog);
    auto* combo = new QComboBox(&dialog);
    auto* list = new QListWidget(&dialog);
    SetControlId(ok, 1);
    SetControlId(label, 2);
    SetControlId(untouched, 3);
    SetControlId(combo, 4);
    SetControlId(list, 5);

    KelpoStrings strings;
    strings.LocalizeDialog(&dialog, "CDlgOptions");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Einstellungen");
    EXPECT_EQ(ok->text().toStdString(), "Übernehmen");
    EXPECT_EQ(label->text().toStdString(), "Hinweis");
    EXPECT_EQ(untouched->text().toStdString(), "bleibt");  // a key without text changes nothing
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1).toStdString(), "ISDN");
    EXPECT_EQ(list->count(), 1);  // the entry without a colon ends the list

    // Entries 0 and 2 without 1: only entry 0 counts.
    QDialog other;
    auto* first = new QLabel("1", &other);
    auto* second = new QLabel("2", &other);
    SetControlId(first, 1);
    SetControlId(second, 2);
    other.setWindowTitle("bleibt");
    strings.LocalizeDialog(&other, "CDlgOther");
    EXPECT_EQ(first->text().toStdString(), "Hinweis");
    EXPECT_EQ(second->text().toStdString(), "2");
    EXPECT_EQ(other.windowTitle().toStdString(), "bleibt");
}

TEST(KelpoStrings, TitleKeyMissingFromTheLanguageFileEmptiesTheTitle)
{
    auto folder = FreshProgramFolder("strings-title");
    testsupport::WriteFile(folder / "kelpo.dat", "[CDlgAbout]\r\nTitle=NOSUCHKEY\r\n");
    QDialog dialog;
    dialog.setWindowTitle("Vorlando");
    KelpoStrings().LocalizeDialog(&dialog, "cdlgabout");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "");
}

TEST(DialogFont, PasswordEditGetsTheShellFontOnNewerWindowsOnly)
{
    testsupport::FreshMachine("dialog-font");
    QDialog dialog;
    auto* edit = new QLabel(&dialog);
    SetControlId(edit, 1058);
    QFont font;
    platform::SetOsVersion({2, 5, 0, 2195, ""});  // Windows 2000: minor version 0
    SetDialogShellFont(&dialog, font, 1058);
    EXPECT_NE(edit->font().family(), "MS Shell Dlg");
    platform::SetOsVersion({2, 5, 1, 2600, "Service Pack 2"});
    SetDialogShellFont(&dialog, font, 1058);
    EXPECT_EQ(font.family(), "MS Shell Dlg");
    EXPECT_EQ(edit->font().family(), "MS Shell Dlg");
}
