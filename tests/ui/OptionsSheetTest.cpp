// The main window's commands, the options sheet and the dialogs it opens,
// on the test's own machine.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QHeaderView>
#include <QTreeWidget>

#include "foundation/Registry.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "connection/ActiveProvider.h"
#include "platform/OleDateTime.h"
#include "tariff/BillLogMerge.h"
#include "tariff/Rechnungseintrag.h"
#include "tariff/Rechnungsprotokoll.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "tariff/TarifProtocol.h"
#include "tests/protection/ProtectionTestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/Vorlando2xDlgTestSupport.h"
#include "ui/ChannelBundlingTipDlg.h"
#include "ui/DataExchange.h"
#include "ui/DlgDFU.h"
#include "ui/DirDialog.h"
#include "ui/DlgBenutzerdefiniert.h"
#include "ui/DlgDFU.h"
#include "ui/DlgFilter.h"
#include "ui/DlgMerging.h"
#include "ui/DlgPop3.h"
#include "ui/DlgProtokoll.h"
#include "ui/OptionsPages.h"
#include "ui/PshSheet.h"
#include "ui/SortListCtrl.h"

namespace {

using mainwndtest::MainWindowTest;

// Looks a control up by its id and casts it to the asked Qt class. A missing id and a control of
// another class both come back as null, with a failed check that names the id. The check is not
// fatal, so the caller runs on with the null; tests that use the result at once rely on the
// control being there.
template <class Control = QWidget>
Control* Find(QWidget* window, int controlId)
{
    // qobject_cast takes a null pointer and returns null, so the one check below covers both a
    // missing control and a wrong class.
    auto* control = qobject_cast<Control*>(FindControl(window, controlId));
    EXPECT_NE(control, nullptr) << controlId;
    return control;
}

// Presses a button as the user would. click() runs the button's handler before it returns, so when
// the button opens a modal dialog this call comes back only after that dialog has closed. The
// answer to the dialog must therefore be set with WhenModal beforehand.
void Click(QWidget* window, int controlId)
{
    if (auto* button = Find<QAbstractButton>(window, controlId)) {
        // click() on a disabled button does nothing and says nothing; without this check the test
        // would go on as if the command had run. A failed ASSERT leaves only Click, not the test
        // that called it.
        ASSERT_TRUE(button->isEnabled()) << controlId;
        button->click();
    }
}

// Reads the names in the order the rows are shown, so an index into the result is also a row
// number. The item data of a row is the address of its CTarif, hence the cast; the tariffs must
// still be alive when this is called.
std::vector<std::string> ListedNames(CSortListCtrl* list)
{
    std::vector<std::string> names;
    for (int row = 0; row < list->GetItemCount(); ++row)
        names.push_back(reinterpret_cast<CTarif*>(list->GetItemData(row))->GetName());
    return names;
}

// True if one of the texts holds the part, compared with case. It says nothing about when a text
// came: boxes from earlier steps of the same test count too, so a test that needs a new one counts
// or cuts off the old ones first.
bool Contains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& text : texts)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

// Adds to the main window's fixture the recording of shell launches and the clean-up of the static
// hooks that stand in for the folder picker and the provider chooser. Those hooks belong to the
// dialog classes, not to an object, so a value set in one test would still be there in the next.
class OptionsTest : public MainWindowTest {
protected:
    // The adoption dialogs work with the window's dial controller.
    static void AdoptWith(CVorlando2xDlg& window)
    {
        // Both are static pointers into the window and are not cleared when it goes. The tests
        // call this after Initialise and leave the clearing to TearDown.
        CDlgMergingBase::SetActiveProvider(window.GetActiveProvider());
        CDlgMergingBase::SetHost(&window);
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        uitest::RecordShellLaunches();
    }
    void TearDown() override
    {
        // The test hooks are lambdas that capture locals of the test body by reference. Those
        // locals are gone once the body returns, so the hooks are emptied before another test can
        // call them.
        CDirDialog::SetPickerForTest({});
        CDlgMergingBase::SetChooserForTest({});
        // The window that owned this controller was a local of the test body and no longer exists
        // here; the pointer must not outlive it into the next test.
        CDlgMergingBase::SetActiveProvider(nullptr);
        CDlgMergingBase::SetHost(nullptr);
        // The base goes down last, in the reverse of SetUp, so the hooks are cleared while the
        // fixture's own environment still stands.
        MainWindowTest::TearDown();
    }
};

}  // namespace

// Goes through three buttons that open the same sheet at different tabs, and presses control 9 in
// it, which must launch the help page that belongs to the tab shown.
TEST_F(OptionsTest, EachButtonOpensItsPageAndHelpFollowsThePage)
{
    CVorlando2xDlg window;
    Initialise(window);
    struct Case {
        int button;
        int tab;
        const char* helpPage;
    };
    // The page number follows the tab: 2000 plus 100 for each tab, so tab 3 gives 2300 and tab 2
    // gives 2200. A tab moved to another place needs its number changed here as well.
    for (const Case& each : {Case{CVorlando2xDlg::IDC_OPTIONS, 0, "2000.html"}, Case{CVorlando2xDlg::IDC_COSTS, 3, "2300.html"},
                             Case{CVorlando2xDlg::IDC_PROVIDERTEST, 2, "2200.html"}}) {
        // Start values that cannot pass: if the sheet never opens, -1 matches no expected tab and
        // noApply stays false.
        int shown = -1;
        bool noApply = false;
        uitest::WhenModal([&](QWidget* modal) {
            auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
            // A failed ASSERT in here leaves only the lambda. The test itself goes on after the
            // click, and the start values set above then fail its checks.
            ASSERT_NE(sheet, nullptr);
            shown = sheet->Tabs()->currentIndex();
            noApply = FindControl(sheet, 0x3021) == nullptr;
            Click(sheet, 9);
        });
        Click(&window, each.button);
        EXPECT_EQ(shown, each.tab) << each.button;
        EXPECT_TRUE(noApply);
        EXPECT_TRUE(Contains(uitest::ShellLaunches(), std::string("VorlandoHilfe/") + each.helpPage)) << each.helpPage;
    }
    Click(&window, CVorlando2xDlg::IDC_HELP);
    EXPECT_TRUE(Contains(uitest::ShellLaunches(), "VorlandoHilfe/1000.html"));
    // The checks before this one compare only the path that was to be launched; this one makes
    // sure that a page really lies in the program folder.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(PROGRAM_DIR) / "VorlandoHilfe/2300.html"));
}

// Ctrl+Tab and Ctrl+PageDown turn the pages wherever the focus stands,
// on the buttons below them too; with Shift or PageUp they turn back.
TEST_F(OptionsTest, CtrlTabTurnsThePagesFromAnyControlOfTheSheet)
{
    CVorlando2xDlg window;
    Initialise(window);
    // The tab shown after each key press, in order, compared as a whole once the sheet is closed.
    std::vector<int> pages;
    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        // Gives the focus to one control, sends it the key and notes the tab. keyClick delivers
        // the event before it returns, so the index can be read at once.
        auto press = [&](QWidget* from, Qt::Key key, Qt::KeyboardModifiers modifiers) {
            from->setFocus();
            QTest::keyClick(from, key, modifiers);
            pages.push_back(sheet->Tabs()->currentIndex());
        };
        QWidget* ok = FindControl(sheet, platform::IDOK);
        ASSERT_NE(ok, nullptr);
        press(ok, Qt::Key_Tab, Qt::ControlModifier);
        // Qt reports Tab with Shift held as Key_Backtab, so the backward turn has to be sent as
        // that key and not as Key_Tab.
        press(ok, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        press(ok, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        press(ok, Qt::Key_PageDown, Qt::ControlModifier);
        press(ok, Qt::Key_PageUp, Qt::ControlModifier);
        press(ok, Qt::Key_PageDown, Qt::ControlModifier);
        // The page turns before this one end on tab 0, so the box is looked up on that page. It
        // has to be a control of the visible page, for the case where the focus is on the page and
        // not on the buttons below.
        QWidget* onPage = sheet->Tabs()->currentWidget()->findChild<QCheckBox*>();
        ASSERT_NE(onPage, nullptr);
        press(onPage, Qt::Key_Tab, Qt::ControlModifier);
        Click(sheet, platform::IDCANCEL);
    });
    Click(&window, CVorlando2xDlg::IDC_OPTIONS);
    // Four pages that wrap at both ends: from 0 forward to 1, back to 0, back past the start to 3,
    // PageDown past the end to 0, PageUp to 3, PageDown to 0, and from the box on the page forward
    // to 1.
    EXPECT_EQ(pages, (std::vector<int>{1, 0, 3, 0, 3, 0, 1}));
}

// The Kosten page keeps its custom-bill dialog as a child, whose start date
// has the id of the page's own "Heute:" sum.
TEST(FindControl, TheControlsOfAChildDialogAreNotTheWindows)
{
    // The dialog is made before the page's own edit, so it comes first among the page's children:
    // a search that went down into child dialogs would meet the wrong 1009 first. The dialog is
    // also destroyed before the page, which keeps the page from deleting an object on the stack.
    QWidget page;
    QDialog dialog(&page);
    auto* dialogEdit = WithControlId(new QLineEdit(&dialog), 1009);
    auto* pageEdit = WithControlId(new QLineEdit(&page), 1009);
    EXPECT_EQ(FindControl(&page, 1009), pageEdit);
    EXPECT_EQ(FindControl(&dialog, 1009), dialogEdit);
}

// Help opens a page by context id; a missing page opens nothing at all.
TEST(HelpPages, EveryContextTheProgramOpensHasItsPage)
{
    // Kept by hand: a new context in the program has to be added here before its page is checked.
    const int contexts[] = {1000, 2000, 2100, 2200, 2300, 3000, 3100, 3200, 3300, 3400, 3500, 3600, 3700,
                            3800, 3900, 4500, 4600, 4700, 4800, 4900, 5000, 5400, 5500, 5600};
    // The file name is the context number itself, so 2300 asks for 2300.html. A missing page is
    // reported with its number and the loop goes on to the rest.
    for (int context : contexts)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(PROGRAM_DIR) / "VorlandoHilfe" /
                                            (std::to_string(context) + ".html")))
            << context;
}

// Sends the key to the window itself, not to a control in it, and expects the same page as the
// help button of the main window.
TEST_F(OptionsTest, F1OnTheMainWindowOpensItsHelp)
{
    CVorlando2xDlg window;
    Initialise(window);
    window.show();
    // Key handling that goes through Qt's shortcuts works only in the active window, so the window
    // is made active before the key is sent.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_TRUE(Contains(uitest::ShellLaunches(), "VorlandoHilfe/1000.html"));
}

// Two rounds with the same window: the first changes controls on two pages and ends with OK, the
// second changes one and ends with Cancel. The results are read through CSettings and not from the
// sheet, so they show what was stored.
TEST_F(OptionsTest, OkStoresTheStandardPageAndCancelStoresNothing)
{
    CVorlando2xDlg window;
    Initialise(window);
    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        CPpg_Optionen& page = sheet->OptionsPage();
        // An "i" in the dial string makes the line ISDN, whatever the device.
        Find<QLineEdit>(&page, CPpg_Optionen::IDC_DIALSTRING)->setText("X3i");
        // The choice is stored as its index in text form, read back below as "2".
        Find<QComboBox>(&page, CPpg_Optionen::IDC_AUTOMATIC)->setCurrentIndex(2);
        Find<QCheckBox>(&page, CPpg_Optionen::IDC_AUTOSTART)->setChecked(true);
        sheet->Tabs()->setCurrentIndex(2);
        // Ticked together with interval index 1, the provider check reads back as 2: the stored
        // number is one above the index.
        Find<QCheckBox>(&sheet->ProviderCheckPage(), CDlgProvidercheck::IDC_ACTIVE)->setChecked(true);
        Find<QComboBox>(&sheet->ProviderCheckPage(), CDlgProvidercheck::IDC_INTERVAL)->setCurrentIndex(1);
        Click(sheet, platform::IDOK);
    });
    Click(&window, CVorlando2xDlg::IDC_OPTIONS);
    CSettings settings;
    EXPECT_EQ(settings.GetDefaultDialString(), "X3i");
    EXPECT_EQ(settings.GetDefaultDFUDeviceTyp(), "isdn");
    // Only the type of the line follows the dial string; the name of the device stays the one set
    // before, although the type is now "isdn".
    EXPECT_EQ(settings.GetDefaultDFUDeviceName(), "Standardmodem");
    EXPECT_EQ(settings.GetAutomatic(), "2");
    EXPECT_EQ(settings.GetProviderCheck(), 2);
    EXPECT_TRUE(settings.IsAutostartLinkPresent());
    // From modem to ISDN on a system that bundles channels: the tip comes
    // at the next connect, and the bundling box is offered.
    EXPECT_TRUE(settings.GetChannelBundlingTip());
    EXPECT_TRUE(window.Control(CVorlando2xDlg::IDC_BUNDLING)->isEnabled());
    // The text of this tip is expected after the provider check has been switched on in the sheet.
    EXPECT_EQ(window.Control(CVorlando2xDlg::IDC_PROVIDERTEST)->toolTip().toStdString(),
              "Klicken Sie hier um zur Rangliste zu gelangen");

    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        // The reopened sheet has to show the stored value before it is changed; otherwise the
        // check after Cancel could not tell a discarded change from one that never started from
        // "X3i".
        EXPECT_EQ(Find<QLineEdit>(&sheet->OptionsPage(), CPpg_Optionen::IDC_DIALSTRING)->text(), "X3i");
        Find<QLineEdit>(&sheet->OptionsPage(), CPpg_Optionen::IDC_DIALSTRING)->setText("M");
        Click(sheet, platform::IDCANCEL);
    });
    Click(&window, CVorlando2xDlg::IDC_OPTIONS);
    // "M" was typed before Cancel. A new CSettings object reads the value, so nothing kept in the
    // earlier one can hide a change.
    EXPECT_EQ(CSettings().GetDefaultDialString(), "X3i");
}

// The dial string takes what the dialing library dials in front of a number
// and the line letters; anything else made every connect a refused number.
TEST_F(OptionsTest, TheDialStringTakesOnlyWhatAModemDials)
{
    // One stored before is shown as it is and can still be edited.
    CSettings().SetDefaultDialString("X3i");
    CVorlando2xDlg window;
    Initialise(window);
    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        // Starts from the stored "X3i", which the edit shows although it does not take an X typed
        // or kept in an edited text.
        auto* edit = Find<QLineEdit>(&sheet->OptionsPage(), CPpg_Optionen::IDC_DIALSTRING);
        EXPECT_EQ(edit->text().toStdString(), "X3i");
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        // One Backspace takes away the "i", and the X goes with it, because the first edit filters
        // the whole text: "X3i" becomes "3".
        EXPECT_EQ(edit->text().toStdString(), "3");
        QTest::keyClicks(edit, "0x;W");
        // The umlaut is sent as a key event with its text given, since keyClicks works from plain
        // characters. It must be dropped like the x and the semicolon typed before it.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Adiaeresis, QString::fromUtf8("ä"), Qt::NoModifier);
        QTest::keyClicks(edit, ",*70#m");
        // From "3" the keys 0 and W stay, x, the semicolon and the umlaut fall out, and the last
        // group is taken whole: "30W" and then "30W,*70#m".
        EXPECT_EQ(edit->text().toStdString(), "30W,*70#m");
        Click(sheet, platform::IDOK);
    });
    Click(&window, CVorlando2xDlg::IDC_OPTIONS);
    EXPECT_EQ(CSettings().GetDefaultDialString(), "30W,*70#m");
}

// A row the user clicked stays selected through refills, until he picks
// another default provider in the sheet: then that one is shown and dialled.
TEST_F(OptionsTest, ANewDefaultProviderWinsOverTheRowPickedBefore)
{
    // Plays the order of events through: a row picked by hand, a new default cancelled, the same
    // default confirmed, another row picked, and OK with no change. Only a confirmed change may
    // move the selection.
    CVorlando2xDlg window;
    Initialise(window);
    CSortListCtrl* list = window.GetProviderList();
    // Rows 0, 1 and 2 are used below: row 1 is picked first, row 2 becomes the new default and row
    // 0 is picked at the end.
    ASSERT_GE(list->GetItemCount(), 3);
    const std::vector<std::string> names = ListedNames(list);
    // Reads the list afresh at each call, because a refill can change the rows under the
    // selection. at() throws if nothing is selected, which fails the test instead of reading past
    // the names.
    auto selected = [&] { return ListedNames(list).at(list->GetSelectedItem()); };
    auto pick = [&](int row) {
        // Selects the row and then sends the list's signal by hand with the same row, so that the
        // window hears of the pick as it would from a user.
        list->SelectItem(row, false);
        emit list->itemSelected(row);
    };
    pick(1);
    const std::string picked = selected();
    const std::string chosen = names.at(2);

    // Opens the sheet, chooses a default provider by its name and ends with the given button. It
    // returns only when the sheet has closed, so the selection can be checked directly after it.
    auto chooseDefault = [&](const std::string& name, int button) {
        uitest::WhenModal([&, button](QWidget* modal) {
            auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
            ASSERT_NE(sheet, nullptr);
            auto* combo = Find<QComboBox>(&sheet->OptionsPage(), CPpg_Optionen::IDC_CONNECTION);
            const int index = combo->findText(QString::fromStdString(name));
            // setCurrentIndex does not send activated(), which Qt keeps for a choice made by the
            // user. The signal is therefore sent by hand as well, with the same index.
            combo->setCurrentIndex(index);
            emit combo->activated(index);
            Click(sheet, button);
        });
        Click(&window, CVorlando2xDlg::IDC_OPTIONS);
    };
    // The cancelled choice comes first, while the row picked by hand is still selected: it must
    // neither store the provider nor move the selection.
    chooseDefault(chosen, platform::IDCANCEL);
    EXPECT_EQ(selected(), picked);
    chooseDefault(chosen, platform::IDOK);
    EXPECT_EQ(selected(), chosen);
    // The row shown and the provider that would be dialled are kept apart, so both are compared
    // with the new default.
    EXPECT_EQ(window.GetActiveProvider()->GetCurrentTarif()->GetName(), chosen);
    // OK without a change keeps what the user picks afterwards.
    pick(0);
    // The provider is already the default at this point, so choosing it again is no change and row
    // 0 must stay selected.
    chooseDefault(chosen, platform::IDOK);
    EXPECT_EQ(selected(), names.at(0));
}

// Writes one record of known cost, reads the sums from the sheet, then puts a damaged log in its
// place and opens the sheet again with the same window. The page has to read the file each time it
// is opened for the second half to pass.
TEST_F(OptionsTest, TheCostsPageSumsTheLogWithoutTheLocaleAndReportsADamagedLog)
{
    // Noon of today: a record of the last minute then lies in today and in
    // this month whenever the test runs (in the first minute of a day it
    // would not).
    struct NoonToday {
        // Pins the program's clock for the life of the object. It is declared first in the test
        // and so destroyed last, after the window, and the clock is released even when an ASSERT
        // ends the test early.
        NoonToday()
        {
            std::tm noon = platform::clock::ToLocal(platform::clock::NowSeconds());
            noon.tm_hour = 12;
            noon.tm_min = noon.tm_sec = 0;
            // Leaves it to mktime to find out whether summer time holds at noon. The value copied
            // from the present moment could be wrong on a day when the clocks change, and noon
            // would then be an hour off.
            noon.tm_isdst = -1;
            platform::clock::Pin(platform::clock::WallClock::from_time_t(std::mktime(&noon)));
        }
        ~NoonToday() { platform::clock::Unpin(); }
    } noon;
    {
        // The block ends the life of the log object before the window is made, so the page works
        // from the file and not beside an open writer.
        std::filesystem::create_directories(dataFolder);
        CRechnungsprotokoll log{std::filesystem::path(dataFolder)};
        // This is the pinned noon, so the record runs from 11:59 to 12:00 and is inside both today
        // and the month.
        const COleDateTime now = COleDateTime::GetCurrentTime();
        // One minute at 5 cents a minute.
        ASSERT_TRUE(log.AddEintrag("", now - COleDateTimeSpan(0, 0, 1, 0), now, 0, nullptr, false, 5.0));
        // Makes sure that the record itself costs 5 cents before the page is judged by it. The
        // range reaches one day to each side of now.
        ASSERT_EQ(log.GetBetrag(now - COleDateTimeSpan(1.0), now + COleDateTimeSpan(1.0)), 5);
    }
    CVorlando2xDlg window;
    Initialise(window);
    std::string today, month;
    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        today = Find<QLineEdit>(&sheet->CostsPage(), CPpg_Kosten::IDC_TODAY)->text().toStdString();
        month = Find<QLineEdit>(&sheet->CostsPage(), CPpg_Kosten::IDC_MONTH)->text().toStdString();
    });
    Click(&window, CVorlando2xDlg::IDC_COSTS);
    // 5 cents shown with a point and two decimals. A decimal comma taken from the user's locale
    // would fail here.
    EXPECT_EQ(today, "0.05 EUR");
    EXPECT_EQ(month, "0.05 EUR");
    EXPECT_EQ(CPpg_Kosten::FormatSum(123), "1.23 EUR");
    // The sum is given in cents and gets no thousands separator: 123000 becomes "1230.00 EUR".
    EXPECT_EQ(CPpg_Kosten::FormatSum(123000), "1230.00 EUR");

    // Replaces the log with a record whose date, 13/45/2006, does not exist. The page must neither
    // show the 5 cents from before nor stay silent: it shows zero and tells the user.
    testsupport::WriteFile(dataFolder / "rechnung.log", "default;13/45/2006 1:2:3;00:01:00;x;60;1.00;0.00;0,05;;;1;");
    uitest::WhenModal([&](QWidget* modal) {
        today = Find<QLineEdit>(&dynamic_cast<CPsh_Sheet*>(modal)->CostsPage(), CPpg_Kosten::IDC_TODAY)->text().toStdString();
    });
    Click(&window, CVorlando2xDlg::IDC_COSTS);
    EXPECT_EQ(today, "0.00 EUR");
    EXPECT_TRUE(Contains(BoxTexts(), "Ihre Rechnungsdaten konnten nicht korrekt gelesen werden!"));
}

// Hides one provider with OK, then undoes a second round of changes with Cancel. The second part
// depends on the first, which leaves a filter behind that is not empty.
TEST_F(OptionsTest, TheFilterChangesTheRankedListAtOnceAndCancelRestoresIt)
{
    CVorlando2xDlg window;
    Initialise(window);
    const std::vector<std::string> before = ListedNames(window.GetProviderList());
    // One provider is hidden below, and at least one has to be left for the shorter list to mean
    // anything.
    ASSERT_GE(before.size(), 2u);

    std::string hidden;
    {
        CDlgFilter filter(&window);
        // The dialog gets its tariffs from here, so this has to come before DoModal.
        filter.SetTarifModul(&window.GetTarifModul());
        uitest::WhenModal([&](QWidget* modal) {
            auto* shown = Find<QListWidget>(modal, CDlgFilter::IDC_SHOWN);
            shown->setCurrentRow(0);
            // The name is read before the button is pressed, because the hidden entry leaves this
            // list and row 0 is then another provider or none.
            hidden = shown->item(0)->text().toStdString();
            Click(modal, CDlgFilter::IDC_HIDE);
            EXPECT_EQ(Find<QListWidget>(modal, CDlgFilter::IDC_HIDDEN)->count(), 1);
            Click(modal, platform::IDOK);
        });
        EXPECT_EQ(filter.DoModal(), platform::IDOK);
    }
    // The dialog is opened directly here and not by the window's own command, so the refill of the
    // list is asked for by hand.
    window.SendMessage(CVorlando2xDlg::WM_REFRESHLISTCTRL, 0, 1);
    const std::vector<std::string> after = ListedNames(window.GetProviderList());
    EXPECT_EQ(after.size(), before.size() - 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), hidden), 0);
    // Kept as the value that Cancel has to bring back.
    const std::string stored = CSettings().GetFilterProvider();

    {
        CDlgFilter filter(&window);
        filter.SetTarifModul(&window.GetTarifModul());
        uitest::WhenModal([&](QWidget* modal) {
            Find<QCheckBox>(modal, CDlgFilter::IDC_PULSE1)->click();
            Click(modal, CDlgFilter::IDC_RESET);
            // Resetting empties the stored filter at once, while the dialog is still open. That is
            // why Cancel cannot simply drop the changes but has to write the old filter back.
            EXPECT_EQ(CSettings().GetFilterProvider(), "");
            Click(modal, platform::IDCANCEL);
        });
        filter.DoModal();
    }
    EXPECT_EQ(CSettings().GetFilterProvider(), stored);
    TarifFilter flags;
    CSettings().GetFilter(flags);
    // The box was clicked in the cancelled round, so its flag must be back at its old value
    // together with the list of hidden providers.
    EXPECT_FALSE(flags.m_pulse1);
}

// The ids stand in one text with "<" between them. A plain search for "id-1003" in
// "id-10034<id-1003" would hit the start of the longer id, so a match counts only between
// separators or at an end of the text.
TEST(FilterIdsTest, WholeIdsAreTakenOutNeverPartsOfLongerOnes)
{
    struct Case {
        std::string list, id, left;
        bool found;
    };
    // Besides the match itself the cases check the separator that goes with it: taking c out of
    // "a<b<c" leaves "a<b", taking a out leaves "b<c", and the only id leaves an empty text. An id
    // that is not found leaves the list as it was and returns false.
    for (const Case& each : {Case{"id-10034<id-1003", "id-1003", "id-10034", true},
                             Case{"id-10034", "id-1003", "id-10034", false}, Case{"id-1003", "id-1003", "", true},
                             Case{"a<b<c", "c", "a<b", true}, Case{"a<b<c", "a", "b<c", true}}) {
        std::string list = each.list;
        EXPECT_EQ(CDlgFilter::RemoveId(list, each.id), each.found) << each.list;
        EXPECT_EQ(list, each.left) << each.list;
    }
    // Starts from an empty list: the first id gets no separator in front, the second gets one, and
    // the result is "a<b".
    std::string list;
    CDlgFilter::AppendId(list, "a");
    CDlgFilter::AppendId(list, "b");
    EXPECT_EQ(list, "a<b");
}

// Covers the two parsers behind the custom bill's fields with typed text, without opening the
// dialog.
TEST(BillPeriodInputTest, DatesAndTimesAreCheckedAsTyped)
{
    struct DateCase {
        const char* text;
        bool ok;
        int year;
    };
    // 1900 is no leap year and 2000 is one, by the rule of the centuries. Two-digit years are
    // completed (05 gives 2005, 99 gives 1999), three digits are refused, and a field with a
    // letter in it is refused as a whole.
    for (const DateCase& each : {DateCase{"29.2.2004", true, 2004}, DateCase{"29.2.2005", false, 0},
                                 DateCase{"29.2.1900", false, 0}, DateCase{"29.2.2000", true, 2000},
                                 DateCase{"1.1.05", true, 2005}, DateCase{"1.1.99", true, 1999},
                                 DateCase{"31.4.2006", false, 0}, DateCase{"1.13.2006", false, 0},
                                 DateCase{"1a.1.2006", false, 0}, DateCase{"1.1.200", false, 0}}) {
        int day = 0, month = 0, year = 0;
        EXPECT_EQ(ParseBillDate(each.text, day, month, year), each.ok) << each.text;
        // Only an accepted date has its year compared; what the parser leaves in the variables
        // after a refusal is not relied on.
        if (each.ok) {
            EXPECT_EQ(year, each.year) << each.text;
        }
    }
    // The hour needs two digits, so "9:30" is refused, while the minute may have one, so "12:5"
    // passes. "24:00" is no time; the last one of the day is "23:59". The first pair names the
    // element type, which the other braces then take.
    for (auto [text, ok] : {std::pair{"09:30", true}, {"9:30", false}, {"093:0", false}, {"24:00", false},
                            {"23:59", true}, {"12:60", false}, {"12:5", true}}) {
        int hour = 0, minute = 0;
        EXPECT_EQ(ParseBillTime(text, hour, minute), ok) << text;
    }
}

// Runs through the refused periods in one open dialog, then a good one, then a good one whose bill
// cannot be written. The dialog stays open after a refusal, so the cases can follow each other in
// the same answer.
TEST_F(OptionsTest, TheCustomBillRefusesBadInputAndOpensTheBillOfAGoodPeriod)
{
    std::filesystem::create_directories(dataFolder);
    // The dialog is given only the address of these settings, so they are declared before it and
    // outlive it.
    CSettings settings;
    CDlgBenutzerdefiniert dialog;
    dialog.SetSettings(&settings);
    struct Case {
        const char *fromDate, *fromTime, *toDate, *toTime, *box;
    };
    // One fault in each row, so that the box can be tied to its field: the date or time of either
    // end, and last an end that lies before the start although the four fields are valid by
    // themselves.
    const Case cases[] = {
        {"31.4.2006", "10:00", "1.5.2006", "10:00", "Datums bei \"Von\""},
        {"1.5.2006", "10:00", "1.13.2006", "10:00", "Datums bei \"Bis\""},
        {"1.5.2006", "9:00", "1.5.2006", "10:00", "Uhrzeit im Feld \"Von\""},
        {"1.5.2006", "09:00", "1.5.2006", "24:00", "Uhrzeit im Feld \"Bis\""},
        {"2.5.2006", "09:00", "1.5.2006", "10:00", "Das Enddatum liegt vor dem Anfangsdatum"},
    };
    uitest::WhenModal([&](QWidget* modal) {
        for (const Case& each : cases) {
            Find<QLineEdit>(modal, CDlgBenutzerdefiniert::IDC_FROM_DATE)->setText(each.fromDate);
            Find<QLineEdit>(modal, CDlgBenutzerdefiniert::IDC_FROM_TIME)->setText(each.fromTime);
            Find<QLineEdit>(modal, CDlgBenutzerdefiniert::IDC_TO_DATE)->setText(each.toDate);
            Find<QLineEdit>(modal, CDlgBenutzerdefiniert::IDC_TO_TIME)->setText(each.toTime);
            Click(modal, CDlgBenutzerdefiniert::IDC_SHOW);
            // The texts of the rows differ, so a box left from an earlier row cannot stand in for
            // a missing one.
            EXPECT_TRUE(Contains(BoxTexts(), each.box)) << each.box;
        }
        // Checked after the whole table: no refused period may have opened a bill.
        EXPECT_TRUE(uitest::ShellLaunches().empty());
        // The good period starts and ends at the same minute. An end equal to the start is
        // accepted; only an earlier one is refused.
        Find<QLineEdit>(modal, CDlgBenutzerdefiniert::IDC_FROM_DATE)->setText("1.5.2006");
        Find<QLineEdit>(modal, CDlgBenutzerdefiniert::IDC_TO_DATE)->setText("1.5.2006");
        Find<QLineEdit>(modal, CDlgBenutzerdefiniert::IDC_FROM_TIME)->setText("10:00");
        Find<QLineEdit>(modal, CDlgBenutzerdefiniert::IDC_TO_TIME)->setText("10:00");
        Click(modal, CDlgBenutzerdefiniert::IDC_SHOW);
        EXPECT_TRUE(Contains(uitest::ShellLaunches(), "rechnung.html"));

        // A bill that cannot be written is no damaged log: the user is not
        // sent to delete a sound one.
        std::filesystem::remove(dataFolder / "rechnung.html");
        // A folder with something in it stands where the bill should be written. The file cannot
        // be opened for writing then, and a plain remove of the path does not clear it away
        // either.
        std::filesystem::create_directories(dataFolder / "rechnung.html" / "in-the-way");
        Click(modal, CDlgBenutzerdefiniert::IDC_SHOW);
        EXPECT_TRUE(Contains(BoxTexts(), "Die Rechnung " + (dataFolder / "rechnung.html").string() +
                                             " kann nicht geschrieben werden."));
        EXPECT_FALSE(Contains(BoxTexts(), "Ihre Rechnungsdaten konnten nicht korrekt gelesen werden!"));
    });
    dialog.DoModal();
}

namespace {

// Gives back one record exactly as the program stores it, by letting CRechnungsprotokoll write it
// to a folder of its own and reading the file. The tests join such texts into logs, since a log
// file is its records one after another.
std::string RecordAt(int day, int hour, double price)
{
    // Apart from the test's machine, in the process's own root (which goes
    // with the process).
    const std::filesystem::path folder = testsupport::TestRoot() / "one-record";
    // The folder is emptied first, so that the file holds this one record and not those of earlier
    // calls as well.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    CRechnungsprotokoll log{folder};
    // The day is one of May 2006. Day and hour set the start that decides the order in a merge;
    // the price makes two records with the same start differ.
    const COleDateTime start(2006, 5, day, hour, 0, 0);
    log.AddEintrag("", start, start + COleDateTimeSpan(0, 0, 2, 5), 0, nullptr, false, price);
    // The log object still lives while the file is read, so this relies on AddEintrag having
    // written the record by the time it returns.
    return testsupport::ReadFile(folder / "rechnung.log");
}

}  // namespace

// Imports a saved log into a local one that already holds one of its records, then the same log
// again, then two logs that must be refused. The refused ones are compared with the merged text,
// so any part of them that got in would show.
TEST_F(OptionsTest, ImportingALogMergesItByStartAndSkipsExactCopies)
{
    // Here sameStart begins at the same moment as middle but has another price, so it is no copy
    // and must be kept.
    const std::string early = RecordAt(1, 8, 1.0), middle = RecordAt(2, 8, 2.0), late = RecordAt(3, 8, 3.0),
                      sameStart = RecordAt(2, 8, 9.0);
    // Both ISDN channels of a bundled connection: the same text twice.
    const std::string channel = RecordAt(4, 8, 1.0);
    std::filesystem::create_directories(dataFolder);
    testsupport::WriteFile(dataFolder / "rechnung.log", middle);
    const std::filesystem::path source = root / "saved";
    std::filesystem::create_directories(source);
    // Out of order on purpose of the merge: late comes first, and middle is also in the local log.
    // The two channel records are equal and stand side by side.
    testsupport::WriteFile(source / "rechnung.log", late + middle + early + sameStart + channel + channel);
    // The folder is handed over with a slash at its end; the refusal checked below names the file
    // with a single slash all the same.
    CDirDialog::SetPickerForTest(
        [&](QWidget*, const std::string&, const std::string&) { return std::optional<std::string>(source.string() + "/"); });

    CSettings settings;
    // One pass through the dialog: tick the bill, choose action 1 (import) and press OK. The
    // result tells a finished import (IDOK) from a refused one (IDCANCEL).
    auto import = [&] {
        CDlgProtokoll dialog;
        dialog.SetSettings(&settings);
        uitest::WhenModal([&](QWidget* modal) {
            Find<QCheckBox>(modal, CDlgProtokoll::IDC_BILL)->setChecked(true);
            Find<QComboBox>(modal, CDlgProtokoll::IDC_ACTION)->setCurrentIndex(1);
            Click(modal, platform::IDOK);
        });
        return dialog.DoModal();
    };
    EXPECT_EQ(import(), platform::IDOK);
    // Sorted by start, with middle once because the local log had it. sameStart, which came from
    // the file, stands before the local record of the same moment, and both channel records are
    // there.
    const std::string merged = early + sameStart + middle + late + channel + channel;
    EXPECT_EQ(testsupport::ReadFile(dataFolder / "rechnung.log"), merged);
    EXPECT_TRUE(Contains(BoxTexts(), "Der Importvorgang der Rechnung wurde erfolgreich abgeschlossen"));
    import();
    // The second import of the same file adds nothing. A merge that dropped equal texts outright
    // would have lost one channel before; one that compared only starts would have lost sameStart.
    EXPECT_EQ(testsupport::ReadFile(dataFolder / "rechnung.log"), merged);

    // A damaged log is refused, and the local one stays as it was.
    testsupport::WriteFile(source / "rechnung.log", late + middle.substr(0, middle.size() / 2));
    // The second record is cut off in the middle. The whole record before it must not be taken
    // either: the file goes in completely or not at all.
    EXPECT_EQ(import(), platform::IDCANCEL);
    EXPECT_EQ(testsupport::ReadFile(dataFolder / "rechnung.log"), merged);
    EXPECT_TRUE(Contains(BoxTexts(), "ist beschädigt"));

    // So is a whole log with a cost that is no number (a decimal comma):
    // merged in, it would leave every sum and bill of the local log unreadable.
    BillRecord commaCost;
    // Starts from a sound record and changes only its cost, so that the comma is the one reason
    // for the refusal.
    ASSERT_TRUE(BillLogReader(RecordAt(5, 8, 1.0)).Next(commaCost));
    commaCost.cost = "0,044";
    std::string stored = FormatBillRecord(commaCost);
    // The formatted text is turned into its stored form in place; the log files hold records in
    // that form.
    ScrambleBillRecord(stored);
    testsupport::WriteFile(source / "rechnung.log", stored);
    const std::string refused =
        "Die Datei " + (source / "rechnung.log").string() + " ist beschädigt und wurde nicht importiert";
    // Counts the boxes with exactly this text. The damaged log before has already caused one, so
    // only a rise by one proves that this import was refused with a message too.
    const auto refusals = [&] { return std::ranges::count(BoxTexts(), refused); };
    const auto before = refusals();
    EXPECT_EQ(import(), platform::IDCANCEL);
    EXPECT_EQ(testsupport::ReadFile(dataFolder / "rechnung.log"), merged);
    EXPECT_EQ(refusals(), before + 1);
}

// One long run through the log dialog with the real window's tariffs: import, export and emptying,
// with success or failure of either log. The steps build on each other, since the logs left by one
// are the starting point of the next.
TEST_F(OptionsTest, CostLogsMoveToAFreshMachineAndEveryFailureIsTold)
{
    CVorlando2xDlg window;
    Initialise(window);
    // Clears the log from both folders after the start of the window, so that the first import
    // meets no log at all. Removing a file that is not there is no error.
    std::filesystem::remove(dataFolder / "rechnung.log");
    std::filesystem::remove(programFolder / "rechnung.log");
    const std::string saved = RecordAt(1, 8, 1.0) + RecordAt(2, 8, 2.0);
    const std::filesystem::path source = root / "saved";
    std::filesystem::create_directories(source);
    testsupport::WriteFile(source / "rechnung.log", saved);
    // The picker captures this variable by reference, so setting it anew sends the next run to
    // another folder without a new hook.
    std::filesystem::path chosen = source;
    CDirDialog::SetPickerForTest(
        [&](QWidget*, const std::string&, const std::string&) { return std::optional<std::string>(chosen.string()); });

    // A distribution's own wording reaches the dialog.
    testsupport::WriteFile(programFolder / "strings.ge", "[String Table]\r\nPT=Protokolle\r\nRB=Kosten\r\n");
    // Title and texts are looked up in two steps: this file names the key, strings.ge gives its
    // wording. PT leads to the window title "Protokolle" and RB, set for control 1143, to "Kosten"
    // on the bill box.
    testsupport::WriteFile(programFolder / "kelpo.dat", "[DlgProtokoll]\r\nTitle=PT\r\nText_0=1143:RB\r\n");

    CSettings settings;
    // Runs one action on the ticked logs; a dialog that stays open after OK
    // is closed with "Abbrechen".
    auto run = [&](int action, bool bill, bool free) {
        // A new dialog for each run, so no tick or action is left from the one before.
        CDlgProtokoll dialog;
        dialog.SetSettings(&settings);
        dialog.SetTarifModul(&window.GetTarifModul());
        bool stayedOpen = false;
        uitest::WhenModal([&](QWidget* modal) {
            EXPECT_EQ(modal->windowTitle().toStdString(), "Protokolle");
            EXPECT_EQ(Find<QCheckBox>(modal, CDlgProtokoll::IDC_BILL)->text().toStdString(), "Kosten");
            Find<QCheckBox>(modal, CDlgProtokoll::IDC_BILL)->setChecked(bill);
            if (free)
                Click(modal, CDlgProtokoll::IDC_FREE);
            // Action 0 saves the logs to the chosen folder, 1 imports them from there and 2
            // empties the local ones.
            Find<QComboBox>(modal, CDlgProtokoll::IDC_ACTION)->setCurrentIndex(action);
            Click(modal, platform::IDOK);
            // Whether the dialog is still visible after OK is the result of the run: it closes
            // when the action went through and stays open when a part of it failed.
            stayedOpen = modal->isVisible();
            if (stayedOpen)
                Click(modal, CDlgProtokoll::IDC_CLOSE);
        });
        dialog.DoModal();
        return stayedOpen;
    };

    // Restoring a saved log where no log exists yet.
    EXPECT_FALSE(run(1, true, false));
    EXPECT_EQ(testsupport::ReadFile(dataFolder / "rechnung.log"), saved);
    EXPECT_TRUE(Contains(BoxTexts(), "Der Importvorgang der Rechnung wurde erfolgreich abgeschlossen"));

    // A target that cannot take the files.
    chosen = root / "taken";
    // Folders with the names of the two logs stand in the target, so neither file can be written
    // there. One box names both.
    std::filesystem::create_directories(chosen / "rechnung.log");
    std::filesystem::create_directories(chosen / "free.log");
    EXPECT_TRUE(run(0, true, true));
    EXPECT_TRUE(Contains(BoxTexts(), "Die Dateien " + chosen.string() + "/rechnung.log und " + chosen.string() +
                                         "/free.log konnten nicht geschrieben werden"));

    // A damaged free-minute log is refused, not passed over in silence.
    chosen = source;
    testsupport::WriteFile(source / "free.log", "broken");
    EXPECT_TRUE(run(1, false, true));
    EXPECT_TRUE(Contains(BoxTexts(), "Die Datei " + (source / "free.log").string() +
                                         " ist beschädigt und wurde nicht importiert"));

    // Both at once: the cost log is merged all the same, and the user hears
    // of both.
    const std::string more = RecordAt(3, 8, 3.0);
    testsupport::WriteFile(source / "rechnung.log", saved + more);
    // The same success text came up in an earlier step, so the number of boxes is kept and the
    // older ones are cut off before the new ones are searched.
    const size_t boxesBefore = BoxTexts().size();
    EXPECT_TRUE(run(1, true, true));
    // The sound log went in although the dialog stayed open: the failure of one log does not undo
    // the other.
    EXPECT_EQ(testsupport::ReadFile(dataFolder / "rechnung.log"), saved + more);
    std::vector<std::string> told = BoxTexts();
    told.erase(told.begin(), told.begin() + static_cast<std::ptrdiff_t>(boxesBefore));
    EXPECT_TRUE(Contains(told, "Der Importvorgang der Rechnung wurde erfolgreich abgeschlossen"));
    EXPECT_TRUE(Contains(told, "free.log ist beschädigt und wurde nicht importiert"));

    // The other way round: a damaged cost log leaves the free minutes to be
    // taken all the same.
    chosen = root / "free-saved";
    std::filesystem::create_directories(chosen);
    // Saves the window's own free minutes to an empty folder. That gives a sound free.log, which
    // then takes the place of the broken one in the source folder.
    EXPECT_FALSE(run(0, false, true));
    std::filesystem::copy_file(chosen / "free.log", source / "free.log",
                               std::filesystem::copy_options::overwrite_existing);
    chosen = source;
    // Only half of a record is left, so the cost log is the damaged one this time and the local
    // log must keep its old text.
    testsupport::WriteFile(source / "rechnung.log", more.substr(0, more.size() / 2));
    told = BoxTexts();
    const size_t boxesNow = told.size();
    EXPECT_TRUE(run(1, true, true));
    EXPECT_EQ(testsupport::ReadFile(dataFolder / "rechnung.log"), saved + more);
    told = BoxTexts();
    told.erase(told.begin(), told.begin() + static_cast<std::ptrdiff_t>(boxesNow));
    EXPECT_TRUE(Contains(told, "rechnung.log ist beschädigt und wurde nicht importiert"));
    EXPECT_TRUE(Contains(told, "Der Importvorgang der Freiminuten wurde erfolgreich abgeschlossen"));

    // A free-minute log the program folder will not take is no import done.
    CTarifProtocolMap& live = window.GetTarifModul().GetProtocolMap();
    // The program's own free-minute log, to which an import is written.
    const std::filesystem::path liveFree = live.LiveFile();
    std::vector<CTarifProtocolMap::Record> used;
    // Builds a sound log with one record, seven calls for id-20003, so that an import that got
    // through would be seen in the count.
    used.emplace_back("id-20003", std::make_unique<CTarifProtocol>());
    used.back().second->SetCalls(7);
    testsupport::WriteFile(source / "free.log", CTarifProtocolMap::Serialize(used));
    std::filesystem::remove(liveFree);
    // The place of the live file is taken by a folder that is not empty, so the imported minutes
    // cannot be written.
    std::filesystem::create_directories(liveFree / "in-the-way");
    told = BoxTexts();
    const size_t boxesThen = told.size();
    EXPECT_TRUE(run(1, false, true));
    told = BoxTexts();
    told.erase(told.begin(), told.begin() + static_cast<std::ptrdiff_t>(boxesThen));
    // The whole list is compared, not just searched: a success message beside this box would fail
    // the test.
    EXPECT_EQ(told, std::vector<std::string>{"Die Datei " + liveFree.string() +
                                             " konnte nicht geschrieben werden. Die Freiminuten wurden nicht "
                                             "importiert."});
    // The records in memory must not change either. Seven here would mean that the program counts
    // with minutes that are not on disk; a missing record counts as none.
    EXPECT_EQ(live.Lookup("id-20003") ? live.Lookup("id-20003")->GetCalls() : 0, 0);
    // Clears the blocked path, so that the following steps are not disturbed by it.
    std::filesystem::remove_all(liveFree);

    // Emptying a log that cannot be written is told, and the log stays.
    const std::filesystem::path local = dataFolder / "rechnung.log";
    std::filesystem::remove(local);
    std::filesystem::create_directories(local / "in-the-way");
    // Emptying the log asks first, so the answer has to stand ready before the run opens its
    // dialog.
    Answer("YES wirklich löschen\n");
    EXPECT_TRUE(run(2, true, false));
    EXPECT_TRUE(Contains(BoxTexts(), "Die Rechnungsdaten in " + local.string() + " konnten nicht gelöscht werden"));
    EXPECT_TRUE(std::filesystem::exists(local / "in-the-way"));
    // Where it can, it is emptied, and the dialog closes.
    std::filesystem::remove_all(local);
    testsupport::WriteFile(local, saved);
    Answer("YES wirklich löschen\n");
    EXPECT_FALSE(run(2, true, false));
    // Now the path is an ordinary file again and the same action leaves it without a record.
    EXPECT_EQ(testsupport::ReadFile(local), "");
}

// Takes an entry that the program did not make through the adoption dialog and follows it to its
// two places in the store: the assignment by provider id and the list of valid entries.
TEST_F(OptionsTest, AnEntryAnotherProgramMadeIsAdoptedForTheProviderItDials)
{
    // Made before the window exists, so the entry is already there when the program starts.
    protectiontest::MakeEntry("Fremd", "0193101");
    CVorlando2xDlg window;
    Initialise(window);
    AdoptWith(window);
    // Stands in for the dialog in which the user picks a provider. It gets the number the entry
    // dials and returns the tariff with the same number; null would mean that none was chosen.
    CDlgMergingBase::SetChooserForTest([&](const std::string& number) -> CTarif* {
        EXPECT_EQ(number, "0193101");
        for (CTarif* tarif : window.GetTarifModul().GetListByName())
            if (tarif->GetPhoneNumber() == number)
                return tarif;
        return nullptr;
    });
    CDlgMergingBase dialog(&window);
    uitest::WhenModal([&](QWidget* modal) {
        auto* unassigned = Find<QTreeWidget>(modal, CDlgMergingBase::IDC_UNASSIGNED);
        QTreeWidgetItem* found = nullptr;
        // Looks the entry up by its name, since the list may hold other entries and its order is
        // not fixed here.
        for (int row = 0; row < unassigned->topLevelItemCount(); ++row)
            if (unassigned->topLevelItem(row)->text(0) == "Fremd")
                found = unassigned->topLevelItem(row);
        ASSERT_NE(found, nullptr);
        unassigned->setCurrentItem(found);
        Click(modal, CDlgMergingBase::IDC_ASSIGN);
        auto* assigned = Find<QTreeWidget>(modal, CDlgMergingBase::IDC_ASSIGNED);
        ASSERT_EQ(assigned->topLevelItemCount(), 1);
        EXPECT_EQ(assigned->topLevelItem(0)->text(1).toStdString(), "Nordlicht Online");
        // The fourth column holds the provider's id, which is the key used for the assignment
        // below.
        EXPECT_EQ(assigned->topLevelItem(0)->text(3).toStdString(), "id-20001");
        // Compares each column with the room its heading asks for, so that no heading is shown cut
        // off.
        for (int column = 0; column < 3; ++column)
            EXPECT_GE(assigned->columnWidth(column), assigned->header()->sectionSizeHint(column))
                << "heading cut: " << assigned->headerItem()->text(column).toStdString();
        // An adopted entry has to leave the list on the left, or it could be assigned a second
        // time.
        for (int row = 0; row < unassigned->topLevelItemCount(); ++row)
            EXPECT_NE(unassigned->topLevelItem(row)->text(0), "Fremd");
        Click(modal, platform::IDOK);
    });
    dialog.DoModal();
    COleDateTime date;
    // The assignment is read after the dialog has ended with OK. The date is only an output of
    // Lookup and is not compared.
    EXPECT_EQ(window.GetActiveProvider()->GetZuordnung()->Lookup("id-20001", date), "Fremd");
    CSettings settings;
    std::string allowed;
    ASSERT_TRUE(settings.ReadProtectedValue("ValidRasEntries", settings.GetKeyString(), allowed));
    // One entry in the list is its name, its number and a 1, with three tabs between the parts.
    EXPECT_NE(allowed.find("Fremd\t\t\t0193101\t\t\t1"), std::string::npos) << allowed;
}

// First sends with the recipient's mail address left out, then fills it in and sends again with
// Return. While offline the second one is queued in the registry.
TEST_F(OptionsTest, ARecommendationNeedsAllFourFieldsAndWaitsInTheQueueWhileOffline)
{
    CVorlando2xDlg window;
    Initialise(window);
    window.show();
    window.OpenRecommendationPanel();
    EXPECT_TRUE(window.IsRecommendationPanelOpen());
    // Sets one field of the panel from UTF-8 text. The panel's fields are controls of the main
    // window, so they are looked up there.
    auto fill = [&](int id, const char* text) { Find<QLineEdit>(&window, id)->setText(QString::fromUtf8(text)); };
    fill(CVorlando2xDlg::IDC_REC_NAME, "Erika");
    fill(CVorlando2xDlg::IDC_SENDER_NAME, "Max");
    fill(CVorlando2xDlg::IDC_SENDER_MAIL, "max@example.org");
    Click(&window, CVorlando2xDlg::IDC_REC_SEND);
    EXPECT_TRUE(Contains(BoxTexts(), "Sie müssen alle Felder ausfüllen"));
    CRegistry registry;
    registry.SetRootKey(platform::HKEY_CURRENT_USER);
    // The refused recommendation must leave the queue empty, and the panel stays open so that the
    // missing field can be filled in.
    EXPECT_EQ(registry.GetDword(CSettings::UserKey(), "RecommendationCount", 0), 0u);
    EXPECT_TRUE(window.IsRecommendationPanelOpen());

    // Return in a field sends; the window's default, "&Verbinden", dials nothing.
    fill(CVorlando2xDlg::IDC_REC_MAIL, "erika@example.org");
    QTest::keyClick(Find<QLineEdit>(&window, CVorlando2xDlg::IDC_REC_MAIL), Qt::Key_Return);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_TRUE(Contains(BoxTexts(), "bei der nächsten Verbindung gesendet"));
    EXPECT_EQ(registry.GetDword(CSettings::UserKey(), "RecommendationCount", 0), 1u);
    // The queued values are numbered from 1, in step with the count checked above.
    EXPECT_EQ(registry.GetString(CSettings::UserKey(), "recipientEmail1", ""), "erika@example.org");
    EXPECT_FALSE(window.IsRecommendationPanelOpen());
    EXPECT_TRUE(window.Control(CVorlando2xDlg::IDC_RECOMMEND)->isVisibleTo(&window));
    // After sending, the recipient's fields are emptied for the next one, while the sender's own
    // address stays.
    EXPECT_EQ(Find<QLineEdit>(&window, CVorlando2xDlg::IDC_REC_NAME)->text(), "");
    EXPECT_EQ(Find<QLineEdit>(&window, CVorlando2xDlg::IDC_SENDER_MAIL)->text(), "max@example.org");

    // "Vorschau" shows a page the program brings along.
    uitest::RecordShellLaunches();
    window.OpenRecommendationPanel();
    Click(&window, CVorlando2xDlg::IDC_REC_PREVIEW);
    const std::vector<std::string> opened = uitest::ShellLaunches();
    ASSERT_EQ(opened.size(), 1u);
    // What is launched is the path of a file, so it can be looked up on disk directly.
    EXPECT_TRUE(std::filesystem::is_regular_file(opened[0])) << opened[0];
}

// The window may move only as far as its panel needs, and only a move it made itself is taken back
// when the panel closes.
TEST_F(OptionsTest, TheOpenRecommendationPanelIsMovedOntoTheScreenAndBackWhenClosed)
{
    CVorlando2xDlg window;
    Initialise(window);
    window.show();
    const QRect area = window.screen()->availableGeometry();
    // Turns the control's place into screen coordinates and asks whether the whole of it lies
    // within the area left free by task bars.
    auto onScreen = [&](int id) {
        const QWidget* control = window.Control(id);
        return area.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()));
    };
    // A window standing low grew its panel past the screen's lower edge.
    const QPoint low(area.left() + 10, area.bottom() - window.frameGeometry().height() - 5);
    window.move(low);
    window.OpenRecommendationPanel();
    for (int id : {CVorlando2xDlg::IDC_REC_NAME, CVorlando2xDlg::IDC_SENDER_MAIL, CVorlando2xDlg::IDC_REC_SEND,
                   CVorlando2xDlg::IDC_REC_CANCEL})
        EXPECT_TRUE(onScreen(id)) << "control " << id;
    // Only the height on the screen may change; the window keeps its distance from the left edge.
    EXPECT_EQ(window.pos().x(), low.x());
    Click(&window, CVorlando2xDlg::IDC_REC_CANCEL);
    EXPECT_EQ(window.pos(), low);

    // Moved by the user while open, the window stays where the user put it.
    window.OpenRecommendationPanel();
    const QPoint moved = window.pos() + QPoint(20, -10);
    window.move(moved);
    Click(&window, CVorlando2xDlg::IDC_REC_CANCEL);
    // The place from before the panel was opened is given up once the user has moved the window;
    // going back to it would undo that move.
    EXPECT_EQ(window.pos(), moved);
}

// The panel's fields lie below the closed window's edge: Tab went through
// them unseen, and typing or Space there filled or sent the hidden panel.
TEST_F(OptionsTest, TabStopsOnlyAtControlsInsideTheWindow)
{
    CVorlando2xDlg window;
    Initialise(window);
    window.show();
    window.activateWindow();
    // Focus moves with Tab only in the active window, and activation can take a moment, so the
    // test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Presses Tab again and again from the connect button and collects the ids of the controls it
    // reaches. On the way it checks that each one lies within the window.
    auto walk = [&] {
        std::set<int> reached;
        window.Control(CVorlando2xDlg::IDC_CONNECT)->setFocus();
        // The walk sees only what forty presses reach; a window with more stops than that needs a
        // higher number.
        for (int press = 0; press < 40; ++press) {
            // The key goes to whichever control has the focus now, as typing would.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // The control's corner is taken into the window's coordinates first, because its own
            // position counts from its direct parent.
            EXPECT_TRUE(window.rect().contains(QRect(focus->mapTo(&window, QPoint(0, 0)), focus->size())))
                << "Tab reached control " << focus->property(kControlIdProperty).toInt() << " outside the window";
            reached.insert(focus->property(kControlIdProperty).toInt());
        }
        return reached;
    };
    // The closed panel has two forms, with and without the row that offers it. The hidden fields
    // must be out of reach in both.
    for (bool rowShown : {false, true}) {
        SCOPED_TRACE(rowShown ? "recommendation row shown" : "no recommendation row");
        window.ShowRecommendationPanel(rowShown, false);
        EXPECT_EQ(walk().count(CVorlando2xDlg::IDC_REC_NAME), 0u);
    }
    window.OpenRecommendationPanel();
    const std::set<int> open = walk();
    // The opposite check: with the panel open its fields must be reached, so taking them out of
    // the Tab order for good would fail.
    for (int id : {CVorlando2xDlg::IDC_REC_NAME, CVorlando2xDlg::IDC_SENDER_MAIL, CVorlando2xDlg::IDC_REC_SEND})
        EXPECT_EQ(open.count(id), 1u) << "control " << id;
    Click(&window, CVorlando2xDlg::IDC_REC_CANCEL);
    // Closing the panel has to take its controls out of the Tab order again.
    EXPECT_EQ(walk().count(CVorlando2xDlg::IDC_REC_SEND), 0u);
}

// The device type is written in capitals here and in small letters elsewhere; both must count as
// ISDN. A modem gets no offer and also loses a bundling that was stored.
TEST_F(OptionsTest, ChannelBundlingIsOfferedForIsdnInAnyCaseOnly)
{
    CSettings settings;
    // Stored before the window is made, because the box takes its state when the window starts.
    settings.SetDefaultDFUDeviceTyp("ISDN");
    settings.SetChannelBundling(true);
    CVorlando2xDlg window;
    Initialise(window);
    auto* box = Find<QCheckBox>(&window, CVorlando2xDlg::IDC_BUNDLING);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());
    box->click();
    // The click on the box stores its new state at once, without an OK.
    EXPECT_FALSE(CSettings().GetChannelBundling());

    settings.SetDefaultDFUDeviceTyp("modem");
    settings.SetChannelBundling(true);
    // The settings were changed behind the window's back, so it is told to look at them again.
    // Besides turning the box off, this call clears the stored value, as the check below shows.
    window.UpdateChannelBundlingBox();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(CSettings().GetChannelBundling());
    EXPECT_FALSE(window.Control(CVorlando2xDlg::IDC_BUNDLING_INFO)->isVisibleTo(&window));
}

// Opens a dialog from within the sheet, so two answers are nested: the inner one is set while the
// outer one runs.
TEST_F(OptionsTest, TheMailboxButtonOpensTheMailboxSettingsWithTheSheetsSettings)
{
    CVorlando2xDlg window;
    Initialise(window);
    bool opened = false;
    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        sheet->Tabs()->setCurrentIndex(1);
        // Must be set before the click below, which does not return until the inner dialog has
        // closed.
        uitest::WhenModal([&](QWidget* inner) {
            // Notes whether the right dialog came up and types nothing if it is another one.
            opened = dynamic_cast<CDlgPop3*>(inner) != nullptr;
            if (!opened)
                return;
            Find<QLineEdit>(inner, CDlgPop3::IDC_USER)->setText("jemand");
            Click(inner, platform::IDOK);
        });
        Click(&sheet->AdvancedPage(), CPpg_Erweitert::IDC_POP);
    });
    Click(&window, CVorlando2xDlg::IDC_OPTIONS);
    EXPECT_TRUE(opened);
    EXPECT_EQ(CSettings().GetPOP3Postfach(), "jemand");
}

namespace {

// Closes any other modal window that a key opens meanwhile, and names it.
class OtherModalCatcher {
public:
    // Arms a timer of zero length that fires as soon as an event loop runs. A dialog opened by the
    // key press runs such a loop, so the timer fires inside it, notes its title and rejects it,
    // which lets the key press return. The expected dialog itself is left alone.
    explicit OtherModalCatcher(QWidget* expected)
    {
        // Fires once only, so the catcher has to be made directly before the key press; an event
        // loop run in between would use it up.
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, expected] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()); modal && modal != expected) {
                m_opened = modal->windowTitle().toStdString();
                modal->reject();
            }
        });
        m_timer.start(0);
    }
    // Empty if no other modal dialog was caught.
    const std::string& Opened() const { return m_opened; }

private:
    QTimer m_timer;
    std::string m_opened;
};

}  // namespace

// Enter in a field of the dial-up settings closes them, as in every dialog;
// it opens none of the entry editors.
TEST_F(OptionsTest, EnterInTheDialUpSettingsClosesThem)
{
    CVorlando2xDlg window;
    Initialise(window);
    std::string opened;
    bool closed = false;
    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        uitest::WhenModal([&](QWidget* inner) {
            ASSERT_NE(dynamic_cast<CDlgDFU*>(inner), nullptr);
            auto* redials = Find<QLineEdit>(inner, CDlgDFU::IDC_REDIALS);
            // The key has to come from a field, since Enter on a button would press that button.
            redials->setFocus();
            OtherModalCatcher catcher(inner);
            // Returns after the key has been handled, including any dialog it opened, so both
            // results can be read straight after it.
            QTest::keyClick(redials, Qt::Key_Return);
            opened = catcher.Opened();
            closed = !inner->isVisible();
        });
        Click(&sheet->AdvancedPage(), CPpg_Erweitert::IDC_DFU);
    });
    Click(&window, CVorlando2xDlg::IDC_OPTIONS);
    EXPECT_EQ(opened, "");
    EXPECT_TRUE(closed);
}

// Enter in the list of entries closes the adoption; it adopts nothing.
TEST_F(OptionsTest, EnterInTheAdoptionClosesItWithoutAdopting)
{
    // Gives the dialog an entry to show, so that Enter meets a list with a selected row.
    protectiontest::MakeEntry("Fremd", "0193101");
    CVorlando2xDlg window;
    Initialise(window);
    AdoptWith(window);
    bool asked = false;
    CDlgMergingBase::SetChooserForTest([&](const std::string&) -> CTarif* {
        // Adopting an entry asks for its provider, so a call of the chooser is the sign that Enter
        // started an adoption.
        asked = true;
        return nullptr;
    });
    CDlgMergingBase dialog(&window);
    uitest::WhenModal([&](QWidget* modal) {
        auto* unassigned = Find<QTreeWidget>(modal, CDlgMergingBase::IDC_UNASSIGNED);
        ASSERT_GE(unassigned->topLevelItemCount(), 1);
        unassigned->setFocus();
        // The row is made current as well: with nothing selected there would be nothing to adopt,
        // and the test would prove little.
        unassigned->setCurrentItem(unassigned->topLevelItem(0));
        QTest::keyClick(unassigned, Qt::Key_Return);
    });
    // The key alone ends the dialog, with the same result as its OK button.
    EXPECT_EQ(dialog.DoModal(), platform::IDOK);
    EXPECT_FALSE(asked);
}

// The offer of both channels opens with the focus on "Schnell": Enter there,
// or anywhere in it, ends it with OK and stores no speed; only the buttons
// choose one.
TEST_F(OptionsTest, EnterAtTheDoubleSpeedOfferStoresNoSpeed)
{
    // Tries Enter on the three buttons of the offer in turn. The settings are put back before
    // each, so one pass cannot influence the next.
    CVorlando2xDlg window;
    Initialise(window);
    for (int control : {ChannelBundlingTipDlg::IDC_FAST, ChannelBundlingTipDlg::IDC_NORMAL,
                        ChannelBundlingTipDlg::IDC_KEEP}) {
        CSettings settings;
        settings.SetChannelBundling(false);
        settings.SetChannelBundlingTip(true);
        ChannelBundlingTipDlg offer(&window, window.GetActiveProvider(), &settings);
        uitest::WhenModal([&](QWidget* modal) {
            QWidget* focus = Find(modal, control);
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key_Return);
        });
        EXPECT_EQ(offer.DoModal(), platform::IDOK) << control;
        EXPECT_FALSE(CSettings().GetChannelBundling()) << control;
        // The tip stays due, because the user has not chosen a speed.
        EXPECT_TRUE(CSettings().GetChannelBundlingTip()) << control;
    }
}

// "Tarife aktualisieren" while offline, answered with Yes, connects for the
// download and hangs up after it; the sheet, which took no input during the
// connect, is back.
TEST_F(OptionsTest, TheTariffUpdateOfTheSheetConnectsForTheDownloadAndHangsUpAfterIt)
{
    // Starts an update from within the sheet while no line is up. The connection is made for the
    // download only, so afterwards it has to be down and no longer marked as temporary.
    CVorlando2xDlg window;
    Initialise(window);
    // The answer to the question whether to connect has to be ready before the button is pressed.
    Answer("YES\n");
    bool connected = false, sheetBack = false;
    std::string seen;
    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        // The download's window, once it is up: the line is up.
        QTimer watch;
        // Runs inside the event loops of the dialogs that the click below opens, since the click
        // itself does not return before the update is over.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* download = QApplication::activeModalWidget();
            // Skips the moments when no dialog or only the sheet is up, and stops looking once a
            // title has been noted.
            if (!download || download == sheet || !seen.empty())
                return;
            seen = download->windowTitle().toStdString();
            // State 1 stands for an established connection; the same number is checked again after
            // the sheet has closed.
            connected = window.GetActiveProvider()->GetConnectionState(-1) == 1;
        });
        watch.start(5);
        Click(&sheet->OptionsPage(), CPpg_Optionen::IDC_UPDATE);
        // Read after the update is over but before the sheet closes, when it has to take input
        // again.
        sheetBack = sheet->isEnabled();
    });
    Click(&window, CVorlando2xDlg::IDC_OPTIONS);
    // On a failure the title seen and the boxes shown tell how far the update got.
    EXPECT_TRUE(connected) << seen << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(sheetBack);
    EXPECT_NE(window.GetActiveProvider()->GetConnectionState(-1), 1);
    EXPECT_FALSE(window.GetActiveProvider()->IsTemporaryConnection());
}

// The redial edits show a damaged or hand-edited stored value within what
// they take, without storing anything until the user changes one; a change
// stores one attempt more than the redials typed.
TEST_F(OptionsTest, TheRedialEditsShowStoredValuesWithinTheirRange)
{
    // Stored values on the left, the texts of the two edits on the right.
    struct Case {
        int attempts, pause;
        const char *redialsShown, *pauseShown;
    };
    // Redials are the attempts less one: 2 gives "1". INT_MIN must give "0", where subtracting one
    // first would overflow, and INT_MAX is cut to "9999". The pause is raised to 0 when negative
    // and otherwise shown as it is, up to 2147483647.
    for (const Case& c : {Case{2, 1, "1", "1"}, Case{INT_MIN, INT_MIN, "0", "0"}, Case{0, -5, "0", "0"},
                          Case{INT_MAX, INT_MAX, "9999", "2147483647"}}) {
        SCOPED_TRACE(c.attempts);
        CSettings().SetMaxDialAttempts(c.attempts);
        CSettings().SetWaitingTimeForDialAttempts(c.pause);
        std::string redials, pause;
        uitest::WhenModal([&](QWidget* dialog) {
            redials = Find<QLineEdit>(dialog, CDlgDFU::IDC_REDIALS)->text().toStdString();
            pause = Find<QLineEdit>(dialog, CDlgDFU::IDC_PAUSE)->text().toStdString();
            // Ends with OK and not Cancel, so that the stored values are put to the test although
            // nothing was changed.
            Click(dialog, platform::IDOK);
        });
        CDlgDFU dialog(nullptr);
        dialog.DoModal();
        EXPECT_EQ(redials, c.redialsShown);
        EXPECT_EQ(pause, c.pauseShown);
        // A value shown within the range must not be written back: INT_MIN is still stored
        // although the edit showed "0".
        EXPECT_EQ(CSettings().GetMaxDialAttempts(), c.attempts) << "opening stored nothing";
        EXPECT_EQ(CSettings().GetWaitingTimeForDialAttempts(), c.pause);
    }
    uitest::WhenModal([&](QWidget* dialog) {
        // Starts from the extreme values left by the last case; three redials typed are stored as
        // four attempts.
        Find<QLineEdit>(dialog, CDlgDFU::IDC_REDIALS)->setText("3");
        Click(dialog, platform::IDOK);
    });
    CDlgDFU dialog(nullptr);
    dialog.DoModal();
    EXPECT_EQ(CSettings().GetMaxDialAttempts(), 4);
}

// A page larger than the screen's free area (a large font on a small
// screen): the pages scroll, and the sheet, its frame and its button row
// lie within the area. The pages always have the room they ask for; where
// they fit, nothing scrolls; Tab never stops at what holds them.
TEST_F(OptionsTest, OnAScreenTooSmallForThePagesTheButtonsStayInReach)
{
    // The sizes are given relative to the screen's free area, so the cases hold on a screen of any
    // size.
    struct Case {
        const char* what;
        QSize beyond;  // of the Kosten page beyond the free area; 0: as it is
    };
    for (const Case& c : {Case{"fits", {0, 0}}, Case{"taller", {0, 120}}, Case{"wider", {150, 0}}}) {
        SCOPED_TRACE(c.what);
        CVorlando2xDlg window;
        Initialise(window);
        const QRect area = window.screen()->availableGeometry();
        CPpg_Kosten& page = window.GetOptionsSheet()->CostsPage();
        // Forces the page past the free area: a minimum of the area's width plus 150 cannot fit
        // without scrolling. This has to be set before the sheet is opened.
        if (c.beyond.width() > 0)
            page.setMinimumWidth(area.width() + c.beyond.width());
        if (c.beyond.height() > 0)
            page.setMinimumHeight(area.height() + c.beyond.height());
        // Start values that fail the fitting case if the answer never runs; shown is checked
        // first, so a sheet that never came up is told as such.
        bool shown = false, scrolls = true, roomy = false, tabbedIntoTheArea = false;
        QRect frame, inside, ok, cancel;
        uitest::WhenModal([&](QWidget* modal) {
            auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
            ASSERT_NE(sheet, nullptr);
            // The size of the frame is known only once the window is really on the screen, so the
            // test waits for that and then lets the remaining layout events through.
            ASSERT_TRUE(mainwndtest::PumpUntil([&] { return sheet->windowHandle() && sheet->windowHandle()->isExposed(); }));
            QApplication::processEvents();
            shown = true;
            // The frame includes the title bar and borders, the geometry only the inside. The
            // first must fit the screen, the second must contain the buttons.
            frame = sheet->frameGeometry();
            inside = sheet->geometry();
            for (auto [id, rect] : {std::pair{platform::IDOK, &ok}, {platform::IDCANCEL, &cancel}}) {
                QWidget* button = FindControl(sheet, id);
                *rect = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            }
            auto* pages = sheet->findChild<QScrollArea*>();
            // Either scroll bar counts, since the cases go past the area in height or in width.
            scrolls = pages && (pages->verticalScrollBar()->isVisible() || pages->horizontalScrollBar()->isVisible());
            FindControl(sheet, platform::IDOK)->setFocus();
            for (int press = 0; press < 30; ++press) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                // Remembers if the focus was ever on the scroll area itself, which shows nothing
                // to work with and would be an empty stop.
                tabbedIntoTheArea = tabbedIntoTheArea || QApplication::focusWidget() == pages;
            }
            const QSize asked = sheet->Tabs()->minimumSizeHint();
            // The pages get at least the size they ask for even on a small screen: they are
            // scrolled and not squeezed.
            roomy = sheet->Tabs()->width() >= asked.width() && sheet->Tabs()->height() >= asked.height();
            Click(sheet, platform::IDCANCEL);
        });
        Click(&window, CVorlando2xDlg::IDC_OPTIONS);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                          << frame.height() << " on " << area.width() << "x" << area.height();
        EXPECT_TRUE(inside.contains(ok) && area.contains(ok));
        EXPECT_TRUE(inside.contains(cancel) && area.contains(cancel));
        const bool fits = c.beyond.isNull();
        // Scroll bars have to appear when the page is too large and must not appear when it fits.
        EXPECT_EQ(scrolls, !fits);
        EXPECT_TRUE(roomy);
        EXPECT_FALSE(tabbedIntoTheArea) << "Tab stopped at the pages' frame";
    }
}

// The wizard's modem dialog lists only modems and ISDN cards without a
// tunnel in their name, selects the given device by its whole name in any
// case, and hands back its name and type with the dial string typed.
TEST_F(OptionsTest, TheModemDialogListsDialUpDevicesOnlyAndHandsBackTheChoice)
{
    // One device to a line, as type, name and port. The vpn and parallel lines fall out by their
    // type; "L2TP-Modem" has the type modem and falls out by the tunnel in its name.
    testsupport::WriteFile(rasapi::DevicesFile(), "modem;Standardmodem;COM1\n"
                                                  "isdn;ISDN-Adapter;ISDN1-1\n"
                                                  "vpn;WAN Miniport (PPTP);VPN1-1\n"
                                                  "modem;L2TP-Modem;COM2\n"
                                                  "parallel;Direktverbindung;LPT1\n");
    CVorlando2xDlg window;
    Initialise(window);
    // The device is given in small letters although the list has "ISDN-Adapter", and the dial
    // string starts as "0".
    Options dialog(&window, window.GetActiveProvider(), "isdn-adapter", "0");
    std::vector<std::string> listed;
    uitest::WhenModal([&](QWidget* modal) {
        auto* devices = Find<QComboBox>(modal, Options::IDC_DEVICE);
        for (int i = 0; i < devices->count(); ++i)
            listed.push_back(devices->itemText(i).toStdString());
        // The dialog selected the second device by itself; the test makes no choice in this box.
        EXPECT_EQ(devices->currentText().toStdString(), "ISDN-Adapter");
        Find<QLineEdit>(modal, Options::IDC_DIALSTRING)->setText("0i");
        Click(modal, platform::IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), platform::IDOK);
    EXPECT_EQ(listed, (std::vector<std::string>{"Standardmodem", "ISDN-Adapter"}));
    std::string name, type, dialString;
    // Read after the dialog has closed. The name comes back as the list spells it, not as it was
    // passed in, and the type belongs to that device.
    dialog.GetSetup(name, type, dialString);
    EXPECT_EQ(name, "ISDN-Adapter");
    EXPECT_EQ(type, "isdn");
    EXPECT_EQ(dialString, "0i");
}
