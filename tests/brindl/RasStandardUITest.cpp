#include <string>

#include <gtest/gtest.h>

#include "brindl/AutoDial.h"
#include "brindl/BrindlApp.h"
#include "brindl/RasEntry.h"
#include "brindl/RasStandardUI.h"
#include "rasapi/Machine.h"
#include "tests/brindl/BrindlTestSupport.h"
#include "tests/support/TestRoot.h"

using namespace brindltest;

namespace {

class EntryDialog : public BrindlTest {
protected:
    void addOwn(const std::string& name)
    {
        ASSERT_EQ(CRasEntry().AddEntry(name, &ras, "0192658", "isdn", "ISDN-Adapter", "/opt/xaldo", "nordlicht",
                                       "surfen", true),
                  0);
    }
    void answer(const std::string& script) { testsupport::WriteFile(rasapi::DialogScriptFile(), script); }
    std::string shown()
    {
        std::error_code ec;
        return std::filesystem::exists(rasapi::DialogLogFile(), ec) ? testsupport::ReadFile(rasapi::DialogLogFile())
                                                                    : std::string();
    }
    std::string customDial(const std::string& name)
    {
        DWORD size = 0;
        RASENTRY* entry = CUT_RAS::GetRasEntry(name.c_str(), &ras, nullptr, &size);
        std::string text = entry ? entry->szCustomDialDll : "(missing)";
        std::free(entry);
        return text;
    }

    const std::string own = CBrindlApp::GetEntryName();
};

}  // namespace

TEST_F(EntryDialog, NotUsableBeforeInitRasUI)
{
    CRasStandardUI ui;
    EXPECT_EQ(ui.EditPhonebookEntryDlgNT(platform::HWND{}, own.c_str()), 92);
    EXPECT_EQ(shown(), "");
}

TEST_F(EntryDialog, OwnEntryKeepsItsCustomDialLibraryWhateverTheUserDoes)
{
    addOwn(own);
    CRasStandardUI ui;
    ui.InitRasUI();
    answer("action=accept\nPhoneNumber=0191011\n");
    EXPECT_EQ(ui.EditPhonebookEntryDlgNT(platform::HWND{}, own.c_str()), 1);
    char number[129] = {};
    ASSERT_EQ(ras.GetEntryPhoneNumber(own.c_str(), number, sizeof number, nullptr, 0), 0);
    EXPECT_STREQ(number, "0191011");
    EXPECT_EQ(customDial(own), "/opt/xaldo/brindl.dll");

    answer("action=cancel\nPhoneNumber=0\n");
    EXPECT_EQ(ui.EditPhonebookEntryDlgNT(platform::HWND{}, own.c_str()), 0);
    EXPECT_EQ(customDial(own), "/opt/xaldo/brindl.dll");
    EXPECT_EQ(shown(), "edit;" + own + ";accept\nedit;" + own + ";cancel\n");
}

TEST_F(EntryDialog, WithoutRasDlgTheOlderDialogIsShown)
{
    addOwn("Anbieter");
    markAbsent("RASDLG.DLL\n");
    answer("action=accept\n");
    CRasStandardUI ui;
    ui.InitRasUI();
    EXPECT_EQ(ui.EditPhonebookEntryDlgNT(platform::HWND{}, "Anbieter"), 92);
    EXPECT_TRUE(ui.ShowPhonebookDlg(platform::HWND{}, "Anbieter"));
    EXPECT_EQ(shown(), "edit;Anbieter;accept\n");
}

TEST_F(EntryDialog, CustomEntryDialogShowsTheOwnEntryWhateverWasAsked)
{
    addOwn(own);
    addOwn("Anbieter");
    answer("action=cancel\n");
    char asked[] = "Anbieter";
    EXPECT_EQ(RasCustomEntryDlg(nullptr, nullptr, asked, nullptr, 0), 1);
    EXPECT_EQ(shown(), "edit;" + own + ";cancel\n");
}
