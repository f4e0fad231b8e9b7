#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include "platform/Library.h"
#include "rasapi/Machine.h"
#include "rasapi/PhoneBook.h"
#include "rasapi/dialog/EntryDialog.h"
#include "tests/rasapi/RasTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace rastest;

class EntryDialogTest : public RasTest {
protected:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        RasTest::SetUp();
        addEntry("Anbieter", "0192", "modem", "Standardmodem");
    }
    void script(const std::string& text) { testsupport::WriteFile(rasapi::DialogScriptFile(), text); }
    std::string number(const std::string& entry)
    {
        rasapi::PhoneBook book = rasapi::PhoneBook::Load();
        const rasapi::PhoneBookEntry* e = book.find(entry);
        return e ? e->props.szLocalPhoneNumber : "<missing>";
    }
    std::string dialogLog() { return testsupport::ReadFile(rasapi::DialogLogFile()); }
};

TEST_F(EntryDialogTest, ScriptedEditIsAppliedOnAcceptOnly)
{
    script("action=cancel\nPhoneNumber=0999\n");
    EXPECT_EQ(ras.RasEditPhonebookEntryA(0, nullptr, "Anbieter"), 0u);
    EXPECT_EQ(number("Anbieter"), "0192");
    script("action=accept\nPhoneNumber=0193\nDeviceName=ISDN-Adapter\n");
    EXPECT_EQ(ras.RasEditPhonebookEntryA(0, nullptr, "Anbieter"), 0u);
    EXPECT_EQ(number("Anbieter"), "0193");
    EXPECT_EQ(dialogLog(), "edit;Anbieter;cancel\nedit;Anbieter;accept\n");
    EXPECT_EQ(ras.RasEditPhonebookEntryA(0, nullptr, "Fehlt"), static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
}

TEST_F(EntryDialogTest, CreatesAnEntryWithItsLogin)
{
    script("action=accept\nname=Neu\nPhoneNumber=0194\nDeviceName=ISDN-Adapter\nUserName=anna\n"
           "Password=geheim\nSavePassword=1\n");
    EXPECT_EQ(ras.RasCreatePhonebookEntryA(0, nullptr), 0u);
    rasapi::PhoneBook book = rasapi::PhoneBook::Load();
    const rasapi::PhoneBookEntry* e = book.find("Neu");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->props.szDeviceType, "isdn");
    EXPECT_EQ(e->userName, "anna");
    EXPECT_EQ(rasapi::Credentials::Load().password("Neu").value_or(""), "geheim");
    // The name of an existing entry is refused and nothing is written.
    script("action=accept\nname=Anbieter\nPhoneNumber=0999\n");
    EXPECT_EQ(ras.RasCreatePhonebookEntryA(0, nullptr), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(number("Anbieter"), "0192");
}

TEST_F(EntryDialogTest, RasdlgEntryDialogAnswersAsWindowsDoes)
{
    void* rasdlg = platform::LoadLibrary("RASDLG.DLL");
    ASSERT_NE(rasdlg, nullptr);
    auto entryDlg = reinterpret_cast<PFN_RasEntryDlgA>(platform::GetProcAddress(rasdlg, "RasEntryDlgA"));
    ASSERT_NE(entryDlg, nullptr);
    RASENTRYDLGA info{};
    info.dwSize = 200;
    EXPECT_FALSE(entryDlg(nullptr, "Anbieter", &info));
    EXPECT_EQ(info.dwError, static_cast<DWORD>(ERROR_INVALID_SIZE));
    info.dwSize = sizeof info;
    info.dwFlags = RASEDFLAG_NoRename;
    EXPECT_FALSE(entryDlg(nullptr, "Fehlt", &info));
    EXPECT_EQ(info.dwError, static_cast<DWORD>(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
    // Headless without a script: the dialog answers cancel instead of waiting.
    EXPECT_FALSE(entryDlg(nullptr, "Anbieter", &info));
    EXPECT_EQ(info.dwError, 0u);
    script("action=accept\nname=Umbenannt\nAreaCode=30\n");
    EXPECT_TRUE(entryDlg(nullptr, "Anbieter", &info));
    EXPECT_STREQ(info.szEntry, "Anbieter") << "no renaming with RASEDFLAG_NoRename";
    rasapi::PhoneBook book = rasapi::PhoneBook::Load();
    ASSERT_NE(book.find("Anbieter"), nullptr);
    EXPECT_STREQ(book.find("Anbieter")->props.szAreaCode, "30");
    platform::FreeLibrary(rasdlg);
}

// The dialog as the user meets it: a device chosen in it that has gone by
// the time of OK is named as missing, and nothing is saved.
TEST_F(EntryDialogTest, ADeviceGoneBeforeOkIsNamedAndNothingIsSaved)
{
    int argc = 1;
    char name[] = "rasapi_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::vector<rasapi::Device> devices = rasapi::LoadDevices();
    devices.push_back({"modem", "Weg-Modem", "COM9", false});
    rasapi::EntryValues values;
    values.name = "Anbieter";
    values.phoneNumber = "0192";
    values.deviceType = "modem";
    values.deviceName = "Standardmodem";
    rasapi::EntryDialog dialog(values, false, false, devices);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().toStdString(), "Abbrechen");

    dialog.setValue("DeviceName", "Weg-Modem");
    dialog.setValue("PhoneNumber", "0193");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.saveError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    QStringList shown;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        shown << label->text();
    EXPECT_TRUE(shown.contains("608 Das angegebene Gerät ist nicht vorhanden.")) << shown.join('|').toStdString();
    EXPECT_EQ(number("Anbieter"), "0192");
}

// An entry whose device has gone opens on that device: an OK without a
// new choice is refused as such and leaves the entry as it was, instead of
// moving it to the first device of the list.
TEST_F(EntryDialogTest, AnEntryWhoseDeviceWentKeepsItUntilAnotherIsChosen)
{
    int argc = 1;
    char name[] = "rasapi_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    testsupport::WriteFile(rasapi::DevicesFile(), "isdn;ISDN-Adapter;ISDN1-1\nisdn;ISDN-Adapter;ISDN1-2\n");
    rasapi::EntryValues values;
    values.name = "Anbieter";
    values.phoneNumber = "0192";
    values.deviceType = "modem";
    values.deviceName = "Standardmodem";
    rasapi::EntryDialog dialog(values, false, false, rasapi::LoadDevices());
    dialog.setValue("PhoneNumber", "0193");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.saveError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(number("Anbieter"), "0192");

    dialog.setValue("DeviceName", "ISDN-Adapter");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    rasapi::PhoneBook book = rasapi::PhoneBook::Load();
    ASSERT_NE(book.find("Anbieter"), nullptr);
    EXPECT_STREQ(book.find("Anbieter")->props.szDeviceName, "ISDN-Adapter");
    EXPECT_EQ(number("Anbieter"), "0193");
}
