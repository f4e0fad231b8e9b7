#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>

#include "foundation/gui/ControlId.h"
#include "platform/ShellFolders.h"
#include "protection/DialerProtection.h"
#include "protection/ProtectionTexts.h"
#include "tests/protection/ProtectionTestSupport.h"
#include "tests/ui/FreeMinutesTestHost.h"
#include "tests/ui/Vorlando2xDlgTestSupport.h"
#include "ui/AddListEntryDlg.h"
#include "ui/AutostartList.h"
#include "ui/DialerProtectionSettings.h"
#include "ui/DlgDFU.h"
#include "ui/OptionsPages.h"
#include "ui/PshSheet.h"
#include "ui/WarnAutostart.h"
#include "ui/WarnDialer.h"

namespace {

using mainwndtest::PumpUntil;
using mainwndtest::RecordingDlg;
using protectiontest::Connections;
using protectiontest::DialElsewhere;
using protectiontest::MakeEntry;
using uidialogtest::Press;
using uidialogtest::Type;
using uidialogtest::WhenModal;

template <class Window>
std::vector<Window*> OpenWindows()
{
    std::vector<Window*> open;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            open.push_back(window);
    return open;
}

template <class Window>
Window* OpenWindow()
{
    const std::vector<Window*> open = OpenWindows<Window>();
    return open.empty() ? nullptr : open.front();
}

// One run of a watch, between two moments when the protection is idle.
void RunWatch(CVorlando2xDlg& window, void (CVorlando2xDlg::*watch)())
{
    auto idle = [&window] { return !window.GetDialerProtection()->IsBusy(); };
    ASSERT_TRUE(PumpUntil(idle));
    (window.*watch)();
    ASSERT_TRUE(PumpUntil(idle));
}

std::string Label(QWidget* window, int controlId)
{
    return qobject_cast<QLabel*>(FindControl(window, controlId))->text().toStdString();
}

class DialerProtectionUiTest : public mainwndtest::MainWindowTest {
protected:
    static void SetLevels(int connection, int entry, int autostart)
    {
        testsupport::WriteFile(rasapi::NetworkFile(), testsupport::ReadFile(rasapi::NetworkFile()) +
                                                          "\n[number 0190]\nresult=connect\ndelay=50\n");
        CSettings settings;
        protection::StoreProtected(settings, "ConnectionWatch", std::to_string(connection));
        protection::StoreProtected(settings, "RasEntryWatch", std::to_string(entry));
        protection::StoreProtected(settings, "AutoStartWatch", std::to_string(autostart));
    }
};

}  // namespace

TEST_F(DialerProtectionUiTest, AForeignPremiumDialIsHungUpAndTheWarningOpens)
{
    SetLevels(2, 0, 1);
    MakeEntry("Gewinnspiel", "0190123456");
    RecordingDlg window;
    Initialise(window);
    DialElsewhere("Gewinnspiel");

    ASSERT_TRUE(PumpUntil([] { return OpenWindow<CWarnDialer>() != nullptr; }));
    CWarnDialer* warning = OpenWindow<CWarnDialer>();
    EXPECT_EQ(warning->windowTitle().toStdString(), "Änderungen der Netzwerkverbindungen");
    ASSERT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(warning->windowIcon().cacheKey(), window.windowIcon().cacheKey());
    EXPECT_EQ(Label(warning, CWarnDialer::IDC_ENTRY), "Gewinnspiel");
    EXPECT_EQ(Label(warning, CWarnDialer::IDC_NUMBER), "0190123456");
    EXPECT_FALSE(FindControl(warning, CWarnDialer::IDC_HANGUP)->isEnabled());
    EXPECT_TRUE(FindControl(warning, CWarnDialer::IDC_ALLOW_ONCE)->isVisibleTo(warning));
    EXPECT_FALSE(FindControl(warning, CWarnDialer::IDC_DELETE_ENTRY)->isVisibleTo(warning));
    EXPECT_EQ(Connections(), 0u);

    // Allowed always twice over: stored once, and the main window offers its balloon.
    Press(warning, CWarnDialer::IDC_ALLOW_ALWAYS);
    ASSERT_TRUE(PumpUntil([] { return OpenWindow<CWarnDialer>() == nullptr; }));
    EXPECT_TRUE(window.Received(CVorlando2xDlg::WM_APP_NOTIFY));
    CWarnDialer again(nullptr, CWarnDialer::kModeConnection, "Gewinnspiel", "0190123456", 0, true,
                      *window.GetDialerProtection(), window.GetSettings(), window.GetSafeHwnd());
    again.OnAllowAlways();
    ASSERT_EQ(window.GetSettings().GetValidRasEntries().size(), 1u);
    CSettings reread;
    reread.LoadDialerProtection();
    ASSERT_EQ(reread.GetValidRasEntries().size(), 1u);
    EXPECT_EQ(reread.GetValidRasEntries()[0].GetName(), "Gewinnspiel");
}

// A dialer whose line the watch hung up dials the same number again: the
// warning already open comes to the front, no second one piles up.
TEST_F(DialerProtectionUiTest, ARedialAfterTheHangUpKeepsOneWarning)
{
    SetLevels(2, 0, 1);
    MakeEntry("Gewinnspiel", "0190123456");
    RecordingDlg window;
    Initialise(window);
    auto idle = [&window] { return !window.GetDialerProtection()->IsBusy(); };
    for (int dial = 0; dial < 2; ++dial) {
        DialElsewhere("Gewinnspiel");
        ASSERT_TRUE(PumpUntil([] { return Connections() == 0; }));
        ASSERT_TRUE(PumpUntil(idle));
    }
    EXPECT_EQ(OpenWindows<CWarnDialer>().size(), 1u);
}

TEST_F(DialerProtectionUiTest, AtLevelOneTheWarningsHangUpEndsTheOtherProgramsLine)
{
    SetLevels(1, 0, 1);
    MakeEntry("Gewinnspiel", "0190123456");
    RecordingDlg window;
    Initialise(window);
    DialElsewhere("Gewinnspiel");
    ASSERT_TRUE(PumpUntil([] { return OpenWindow<CWarnDialer>() != nullptr; }));
    CWarnDialer* warning = OpenWindow<CWarnDialer>();
    EXPECT_EQ(Connections(), 1u);
    ASSERT_TRUE(FindControl(warning, CWarnDialer::IDC_HANGUP)->isEnabled());
    Press(warning, CWarnDialer::IDC_HANGUP);
    ASSERT_TRUE(PumpUntil([] { return OpenWindow<CWarnDialer>() == nullptr; }));
    EXPECT_EQ(Connections(), 0u);
}

TEST_F(DialerProtectionUiTest, WithTheWatchOffAForeignConnectionOnlyGetsTheBalloon)
{
    SetLevels(0, 2, 1);
    MakeEntry("Gewinnspiel", "0190123456");
    RecordingDlg window;
    Initialise(window);
    DialElsewhere("Gewinnspiel");
    ASSERT_TRUE(PumpUntil([] { return CSettings().GetBalloonHelpTime() != 0; }));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(OpenWindow<CWarnDialer>(), nullptr);
    EXPECT_EQ(Connections(), 1u);
}

TEST_F(DialerProtectionUiTest, TheEntryWarningDeletesOrIgnoresAndEnterIgnores)
{
    RecordingDlg window;
    Initialise(window);
    MakeEntry("Neu", "0190555");
    auto* warning = new CWarnDialer(nullptr, CWarnDialer::kModeEntry, "Neu", "0190555", 0, false,
                                    *window.GetDialerProtection(), window.GetSettings(), window.GetSafeHwnd());
    warning->show();
    EXPECT_TRUE(FindControl(warning, CWarnDialer::IDC_DELETE_ENTRY)->isVisibleTo(warning));
    EXPECT_FALSE(FindControl(warning, CWarnDialer::IDC_HANGUP)->isVisibleTo(warning));
    EXPECT_FALSE(FindControl(warning, CWarnDialer::IDC_ALLOW_ONCE)->isVisibleTo(warning));
    EXPECT_EQ(Label(warning, CWarnDialer::IDC_TEXT).rfind("Es wurde eine neuee DFÜ-Verbindung", 0), 0u);
    QTest::keyClick(warning, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([] { return OpenWindow<CWarnDialer>() == nullptr; }));
    EXPECT_TRUE(window.GetSettings().GetValidRasEntries().empty());

    warning = new CWarnDialer(nullptr, CWarnDialer::kModeEntry, "Neu", "0190555", 0, false,
                              *window.GetDialerProtection(), window.GetSettings(), window.GetSafeHwnd());
    warning->show();
    Press(warning, CWarnDialer::IDC_DELETE_ENTRY);
    ASSERT_TRUE(PumpUntil([] { return OpenWindow<CWarnDialer>() == nullptr; }));
    EXPECT_EQ(testsupport::ReadFile(rasapi::PhoneBookFile()).find("[Neu]"), std::string::npos);
}

TEST_F(DialerProtectionUiTest, AnEntryReportedAgainKeepsOneWarningAndAnotherOpensBesideIt)
{
    SetLevels(2, 1, 1);
    RecordingDlg window;
    Initialise(window);
    auto entryWatch = [&window] { RunWatch(window, &CVorlando2xDlg::DoRasEntryWatch); };
    entryWatch();
    MakeEntry("Gewinnspiel", "0190123456");
    entryWatch();
    ASSERT_NE(OpenWindow<CWarnDialer>(), nullptr);
    auto openWarnings = [] { return OpenWindows<CWarnDialer>(); };

    // The next run of the entry watch meets the same undecided entry.
    entryWatch();
    ASSERT_EQ(openWarnings().size(), 1u);
    CWarnDialer* entryWarning = openWarnings()[0];
    EXPECT_EQ(entryWarning->GetMode(), CWarnDialer::kModeEntry);

    // The dialer dials its entry: that warning opens a step below and to
    // the right, so it does not hide the first one.
    DialElsewhere("Gewinnspiel");
    ASSERT_TRUE(PumpUntil([&] { return openWarnings().size() == 2; }));
    CWarnDialer* connectionWarning =
        openWarnings()[0] == entryWarning ? openWarnings()[1] : openWarnings()[0];
    EXPECT_EQ(connectionWarning->GetMode(), CWarnDialer::kModeConnection);
    EXPECT_GT(connectionWarning->x(), entryWarning->x());
    EXPECT_GT(connectionWarning->y(), entryWarning->y());
}

// The free tariff update dials the program's own entry with the maker's
// free number: that entry is the program's, not a new one to warn of.
TEST_F(DialerProtectionUiTest, TheOwnEntryWithTheFreeNumberIsNoNewEntry)
{
    SetLevels(2, 2, 1);
    RecordingDlg window;
    Initialise(window);
    auto entryWatch = [&window] { RunWatch(window, &CVorlando2xDlg::DoRasEntryWatch); };
    entryWatch();
    const std::string freeNumber = window.GetSettings().GetFreeAccountNumber();
    ASSERT_FALSE(freeNumber.empty());
    MakeEntry(window.GetSettings().GetConfig().GetEntryName(), freeNumber);
    entryWatch();
    EXPECT_EQ(OpenWindow<CWarnDialer>(), nullptr);

    // A foreign entry that takes the program's name keeps no such cover.
    MakeEntry(window.GetSettings().GetConfig().GetEntryName(), "0190123456");
    entryWatch();
    EXPECT_NE(OpenWindow<CWarnDialer>(), nullptr);
}

// "Ändern" of the standard connection in the dial-up settings: the entry
// editor opens over those settings, and the number the user gives the
// program's own entry there is no dialer's. One that a program puts there
// behind the user's back still is.
TEST_F(DialerProtectionUiTest, TheOwnEntryEditedInTheDialUpSettingsIsNoNewEntry)
{
    SetLevels(2, 2, 1);
    RecordingDlg window;
    Initialise(window);
    auto entryWatch = [&window] { RunWatch(window, &CVorlando2xDlg::DoRasEntryWatch); };
    entryWatch();
    const std::string own = window.GetSettings().GetConfig().GetEntryName();
    testsupport::WriteFile(rasapi::DialogScriptFile(), "action=accept\nPhoneNumber=0193456\n");
    WhenModal([&](QWidget* sheet) {
        WhenModal([&](QWidget* settings) {
            ASSERT_NE(dynamic_cast<CDlgDFU*>(settings), nullptr);
            Press(settings, CDlgDFU::IDC_STANDARD_EDIT);
            Press(settings, platform::IDOK);
        });
        Press(&dynamic_cast<CPsh_Sheet*>(sheet)->AdvancedPage(), CPpg_Erweitert::IDC_DFU);
        qobject_cast<QDialog*>(sheet)->reject();
    });
    Press(&window, CVorlando2xDlg::IDC_OPTIONS);
    EXPECT_EQ(testsupport::ReadFile(rasapi::DialogLogFile()),
              "edit;" + own + ";accept;Erweiterte DFÜ-Netzwerkeinstellungen\n");
    entryWatch();
    EXPECT_EQ(OpenWindow<CWarnDialer>(), nullptr);

    MakeEntry(own, "0190123456");
    entryWatch();
    ASSERT_NE(OpenWindow<CWarnDialer>(), nullptr);
    EXPECT_EQ(Label(OpenWindow<CWarnDialer>(), CWarnDialer::IDC_NUMBER), "0190123456");
}

TEST_F(DialerProtectionUiTest, AnUndecidedAutostartEntryKeepsOneWarning)
{
    SetLevels(1, 0, 1);
    RecordingDlg window;
    Initialise(window);
    auto autostartWatch = [&window] { RunWatch(window, &CVorlando2xDlg::DoAutostartWatch); };
    auto openWarnings = [] { return static_cast<int>(OpenWindows<CWarnAutostart>().size()); };
    autostartWatch();
    testsupport::WriteFile(std::filesystem::path(platform::GetShellFolder("Startup")) / "dialer.desktop",
                           "[Desktop Entry]\nExec=/tmp/dialer\n");
    autostartWatch();
    ASSERT_EQ(openWarnings(), 1);
    ASSERT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(OpenWindow<CWarnAutostart>()->windowIcon().cacheKey(), window.windowIcon().cacheKey());
    autostartWatch();
    EXPECT_EQ(openWarnings(), 1);
}

// The watch that finds the undecided entry again brings its warning to the
// front, but not over a box of the program that is open meanwhile: the key
// meant for the box would answer the warning.
TEST_F(DialerProtectionUiTest, AWarningBroughtBackLeavesAnOpenBoxTheFocus)
{
    SetLevels(1, 0, 1);
    RecordingDlg window;
    Initialise(window);
    auto autostartWatch = [&window] { RunWatch(window, &CVorlando2xDlg::DoAutostartWatch); };
    autostartWatch();
    testsupport::WriteFile(std::filesystem::path(platform::GetShellFolder("Startup")) / "dialer.desktop",
                           "[Desktop Entry]\nExec=/tmp/dialer\n");
    autostartWatch();
    CWarnAutostart* warning = OpenWindow<CWarnAutostart>();
    ASSERT_NE(warning, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == warning; }));

    QDialog box(&window);
    bool boxKeptTheFocus = false;
    QTimer::singleShot(0, &box, [&] {
        PumpUntil([&] { return QApplication::activeWindow() == &box; });
        autostartWatch();
        QApplication::processEvents();
        boxKeptTheFocus = QApplication::activeWindow() == &box;
        box.reject();
    });
    box.exec();
    EXPECT_TRUE(boxKeptTheFocus);
    EXPECT_EQ(OpenWindows<CWarnAutostart>().size(), 1u);
    // With no box open, it comes to the front again.
    autostartWatch();
    EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == warning; }));
}

// "Vorlando automatisch starten" ticked in the options: the next watch run
// (here as after a restart, when nothing else had been in the autostart
// places) does not take the program's own start-up file for a dialer.
TEST_F(DialerProtectionUiTest, TheOwnAutostartMadeInTheOptionsIsNoNewEntry)
{
    SetLevels(1, 0, 1);
    RecordingDlg window;
    Initialise(window);
    RunWatch(window, &CVorlando2xDlg::DoAutostartWatch);
    WhenModal([](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        qobject_cast<QCheckBox*>(FindControl(&sheet->OptionsPage(), CPpg_Optionen::IDC_AUTOSTART))->setChecked(true);
        Press(sheet, platform::IDOK);
    });
    window.OnOptionen();
    ASSERT_TRUE(window.GetSettings().IsAutostartLinkPresent());
    RunWatch(window, &CVorlando2xDlg::DoAutostartWatch);
    EXPECT_EQ(OpenWindow<CWarnAutostart>(), nullptr);
}

TEST_F(DialerProtectionUiTest, TheAutostartWarningDeletesFilesInExpertModeAndKeepsTheFlag)
{
    RecordingDlg window;
    Initialise(window);
    const std::filesystem::path file = std::filesystem::path(platform::GetShellFolder("Startup")) / "dialer.desktop";
    testsupport::WriteFile(file, "[Desktop Entry]\nType=Application\nName=x\nExec=/tmp/x\n");
    CAutostartValues entry;
    entry.SetName("dialer");
    entry.SetCommand(file.string());
    entry.SetLocation(7);
    auto* warning = new CWarnAutostart(nullptr, {entry}, window.GetSettings(), *window.GetDialerProtection());
    warning->show();
    EXPECT_FALSE(FindControl(warning, autostartlist::kDeleteFile)->isVisibleTo(warning));
    Answer("YES\n");
    Press(warning, autostartlist::kExpertCheck);
    EXPECT_TRUE(FindControl(warning, autostartlist::kDeleteFile)->isVisibleTo(warning));
    QTreeWidget* list = warning->List();
    list->setCurrentItem(list->topLevelItem(0));
    autostartlist::OnRowClicked(warning, list);
    EXPECT_TRUE(FindControl(warning, autostartlist::kDeleteFile)->isEnabled());
    EXPECT_FALSE(FindControl(warning, autostartlist::kDeleteValue)->isEnabled());
    Press(warning, autostartlist::kDeleteFile);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(list->topLevelItemCount(), 0);
    Press(warning, CWarnAutostart::IDC_CANCEL);
    ASSERT_TRUE(PumpUntil([] { return OpenWindow<CWarnAutostart>() == nullptr; }));
    EXPECT_EQ(window.GetSettings().GetExpertMode(), 1);
}

// The deletion buttons follow the row the keyboard moves to: after a click
// on a start-up file, the arrow key up to a Run value offers only that
// value, and "Datei löschen" cannot delete the program it starts.
TEST_F(DialerProtectionUiTest, TheAutostartButtonsFollowTheRowTheKeyboardReaches)
{
    RecordingDlg window;
    Initialise(window);
    const std::filesystem::path program = testsupport::TestRoot() / "tool.exe";
    testsupport::WriteFile(program, "#!/bin/sh\n");
    const std::filesystem::path file = std::filesystem::path(platform::GetShellFolder("Startup")) / "dialer.desktop";
    testsupport::WriteFile(file, "[Desktop Entry]\nType=Application\nName=x\nExec=/tmp/x\n");
    std::vector<CAutostartValues> entries(2);
    entries[0].SetName("Schnellsurf");
    entries[0].SetCommand(program.string() + " /min");
    entries[0].SetLocation(4);
    entries[1].SetName("dialer");
    entries[1].SetCommand(file.string());
    entries[1].SetLocation(7);
    window.GetSettings().SetExpertMode(1);
    auto* warning = new CWarnAutostart(nullptr, entries, window.GetSettings(), *window.GetDialerProtection());
    warning->show();
    QTreeWidget* list = warning->List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
    EXPECT_TRUE(FindControl(warning, autostartlist::kDeleteFile)->isEnabled());
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(list->currentItem(), list->topLevelItem(0));
    EXPECT_FALSE(FindControl(warning, autostartlist::kDeleteFile)->isEnabled());
    EXPECT_TRUE(FindControl(warning, autostartlist::kDeleteValue)->isEnabled());
    qobject_cast<QAbstractButton*>(FindControl(warning, autostartlist::kDeleteFile))->click();
    EXPECT_TRUE(std::filesystem::exists(program));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    Press(warning, CWarnAutostart::IDC_CANCEL);
    ASSERT_TRUE(PumpUntil([] { return OpenWindow<CWarnAutostart>() == nullptr; }));
}

TEST_F(DialerProtectionUiTest, SettingsDialogRoundTripsEveryProtectedValue)
{
    CSettings settings;
    settings.LoadDialerProtection();
    protection::StoreProtected(settings, "ValidRasEntries", "Alt\t\t\t0301\t\t\t1\t\t\t\n",
                               &CSettings::SetValidRasEntries);
    MakeEntry("Buero", "030 999");
    MakeEntry("Vorlando", "0190999");  // a dialer hiding behind the program's name is listed
    CDialerProtectionSettings dlg(nullptr, nullptr, &settings, {});
    dlg.show();
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 5);
    EXPECT_EQ(dlg.PrefixList()->topLevelItemCount(), 13);
    EXPECT_EQ(dlg.PrefixList()->topLevelItem(0)->text(0).toStdString(), "0190");
    ASSERT_EQ(dlg.ConnectionList()->topLevelItemCount(), 3);  // Buero, Vorlando and the gone "Alt"

    // All three watches off: only "Allgemein" and the prefixes stay.
    for (int id : {CDialerProtectionSettings::IDC_CONNECTION_WATCH, CDialerProtectionSettings::IDC_ENTRY_WATCH,
                   CDialerProtectionSettings::IDC_AUTOSTART_WATCH}) {
        dlg.Combo(id)->setCurrentIndex(0);
        emit dlg.Combo(id)->activated(0);
    }
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 2);
    dlg.Combo(CDialerProtectionSettings::IDC_ENTRY_WATCH)->setCurrentIndex(1);
    emit dlg.Combo(CDialerProtectionSettings::IDC_ENTRY_WATCH)->activated(1);
    dlg.Combo(CDialerProtectionSettings::IDC_AUTOSTART_WATCH)->setCurrentIndex(1);
    emit dlg.Combo(CDialerProtectionSettings::IDC_AUTOSTART_WATCH)->activated(1);
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 5);
    EXPECT_EQ(dlg.Tree()->topLevelItem(4)->data(0, Qt::UserRole).toInt(), 5);

    // A prefix that exists, added again and kept beside the old one; one
    // with a comma in its description is refused.
    Answer("NO Vorwahl ist bereits\nOK\n");
    WhenModal([](QWidget* add) {
        Type(add, CTwoTextDlg::IDC_SECOND, "0190");
        Type(add, CTwoTextDlg::IDC_FIRST, "Premium, teuer");
        qobject_cast<QDialog*>(add)->accept();
        Type(add, CTwoTextDlg::IDC_FIRST, "Premium");
        qobject_cast<QDialog*>(add)->accept();
    });
    dlg.OnAddPrefix();
    EXPECT_EQ(dlg.PrefixList()->topLevelItemCount(), 14);
    WhenModal([](QWidget* add) {
        Type(add, CTwoTextDlg::IDC_FIRST, "Oma");
        Type(add, CTwoTextDlg::IDC_SECOND, "0421 55");
        qobject_cast<QDialog*>(add)->accept();
    });
    dlg.OnAddNumber();
    dlg.ConnectionList()->setCurrentItem(dlg.ConnectionList()->topLevelItem(0));
    dlg.OnAllowConnection(true);
    dlg.ConnectionList()->setCurrentItem(dlg.ConnectionList()->topLevelItem(1));
    dlg.OnAllowConnection(false);
    qobject_cast<QCheckBox*>(FindControl(&dlg, CDialerProtectionSettings::IDC_PROTECTION))->setChecked(false);
    EXPECT_FALSE(dlg.Tree()->isEnabled());
    dlg.accept();

    CSettings reread;
    reread.LoadDialerProtection();
    EXPECT_FALSE(reread.GetProviderTyp());
    EXPECT_EQ(reread.GetConnectionWatch(), 0);
    EXPECT_EQ(reread.GetRasEntryWatch(), 1);
    EXPECT_EQ(reread.GetAutoStartWatch(), 1);
    ASSERT_EQ(reread.GetDialerPreselection().size(), 14u);
    EXPECT_EQ(reread.GetDialerPreselection().back(), "0190,Premium");
    ASSERT_EQ(reread.GetValidRasNumbers().size(), 1u);
    EXPECT_EQ(reread.GetValidRasNumbers()[0].GetNumber(), "0421 55");
    std::string connections;
    ASSERT_TRUE(protection::ReadSignedProtected(reread, "ValidRasEntries", connections));
    EXPECT_EQ(connections,
              "Buero\t\t\t030 999\t\t\t1\t\t\t\nVorlando\t\t\t0190999\t\t\t0\t\t\t\nAlt\t\t\t0301\t\t\t1\t\t\t\n");
}

// The lists' column titles are texts of the string table, so the language
// file renames them (the autostart list is the warning's too).
TEST_F(DialerProtectionUiTest, ListColumnsTakeTheirTitlesFromTheStringTable)
{
    testsupport::WriteFile(programFolder / "strings.ge",
                           "[String Table]\r\n5635=Eintrag X\r\n5636=Nummer X\r\n5645=Vorwahl X\r\n5658=Notiz X\r\n"
                           "5648=Name X\r\n5649=Befehl X\r\n5650=Ort X\r\n");
    CSettings settings;
    settings.LoadDialerProtection();
    CDialerProtectionSettings dlg(nullptr, nullptr, &settings, {});
    auto titles = [](QTreeWidget* list) {
        std::string joined;
        for (int column = 0; column < list->columnCount(); ++column)
            joined += (column ? "|" : "") + list->headerItem()->text(column).toStdString();
        return joined;
    };
    EXPECT_EQ(titles(dlg.ConnectionList()), "Eintrag X|Nummer X");
    EXPECT_EQ(titles(dlg.PrefixList()), "Vorwahl X|Notiz X");
    EXPECT_EQ(titles(dlg.AutostartList()), "Name X|Befehl X|Ort X");
    EXPECT_EQ(titles(dlg.NumberList()), "Name|Rufnummer");  // fixed texts, no string ids
}

// A box of the main window blocks the main window only: a warning on the
// desktop still takes its clicks, as on Windows.
TEST(OwnerModality, ABoxOfTheMainWindowLeavesTheWarningsUsable)
{
    QWidget mainWindow;
    mainWindow.resize(200, 100);
    mainWindow.show();
    QDialog warning;
    auto* button = new QPushButton(QStringLiteral("Ignorieren"), &warning);
    button->setGeometry(10, 10, 120, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    warning.resize(200, 60);
    warning.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&warning));
    // The same box twice: exec() asks for application modality at each run.
    QDialog ownedBox(&mainWindow), box(nullptr);
    for (QDialog* each : {&ownedBox, &ownedBox, &box}) {
        const bool owned = each == &ownedBox;
        SCOPED_TRACE(owned ? "box of the main window" : "box without owner");
        const int before = clicks;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            QTest::mouseClick(warning.windowHandle(), Qt::LeftButton, {}, button->geometry().center());
            each->reject();
        });
        each->exec();
        ASSERT_TRUE(ran);
        EXPECT_EQ(clicks - before, owned ? 1 : 0);
    }
}

// A box that opens while a warning stays above every window comes up above
// it too, while it is open; the warning keeps its place on top. Without a
// warning on top it opens as any window does.
TEST(OwnerModality, ABoxOpenedWhileAWarningIsOnTopComesUpAboveIt)
{
    QWidget mainWindow;
    mainWindow.show();
    QDialog warning;
    warning.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    warning.show();
    QDialog dialog(&mainWindow);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warnung"), QStringLiteral("Fehlgeschlagen"),
                    QMessageBox::Ok, &mainWindow);
    auto onTopWhileOpen = [](QDialog& each) {
        bool onTop = false;
        QTimer::singleShot(0, [&] {
            onTop = each.windowHandle()->flags() & Qt::WindowStaysOnTopHint;
            each.reject();
        });
        each.exec();
        return onTop;
    };
    for (QDialog* each : {&dialog, static_cast<QDialog*>(&box)}) {
        EXPECT_TRUE(onTopWhileOpen(*each));
        EXPECT_FALSE(each->windowFlags() & Qt::WindowStaysOnTopHint);
    }
    EXPECT_TRUE(warning.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(warning.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    warning.hide();
    EXPECT_FALSE(onTopWhileOpen(dialog));
}

// The window system may hand the focus to a window that a box blocks (its
// fallback to the owner when another box of the owner closes, or its late
// offer of the focus to the owner): the box takes the focus over, so that
// the keys typed reach the box and are not dropped by the blocked window. A
// window the box does not block keeps the focus it is given.
TEST(OwnerModality, TheFocusGivenToAWindowABoxBlocksGoesOnToTheBox)
{
    QWidget mainWindow;
    mainWindow.show();
    QDialog warning;
    warning.show();
    QDialog sheet(&mainWindow);
    auto focusAfterGiving = [](QWidget* given) {
        given->windowHandle()->requestActivate();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QWindow* focus = QGuiApplication::focusWindow();
        return focus ? focus->title().toStdString() : std::string("(none)");
    };
    struct Case {
        const char* what;
        bool sheetOpen;
        bool sheetDisabled;  // as the options sheet is while its tariff update runs
        QWidget* boxOwner;
    };
    for (const Case& c : {Case{"box of the main window", false, false, &mainWindow},
                          Case{"box of the main window over the disabled sheet", true, true, &mainWindow},
                          Case{"box of the sheet", true, false, &sheet}}) {
        SCOPED_TRACE(c.what);
        QDialog box(c.boxOwner);
        box.setWindowTitle(QStringLiteral("box"));
        std::vector<std::string> focused;
        auto runBox = [&] {
            QTimer::singleShot(0, [&] {
                for (QWidget* given : std::initializer_list<QWidget*>{&mainWindow, &sheet, &warning, &box}) {
                    if (given->isVisible())
                        focused.push_back(focusAfterGiving(given));
                }
                focusAfterGiving(&mainWindow);
                QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
                // Not ended by the key: ended here, with a result of its own.
                if (box.isVisible())
                    box.done(42);
            });
            EXPECT_EQ(box.exec(), QDialog::Rejected) << "Escape did not reach the box";
        };
        mainWindow.setWindowTitle(QStringLiteral("main"));
        sheet.setWindowTitle(QStringLiteral("sheet"));
        warning.setWindowTitle(QStringLiteral("warning"));
        if (c.sheetOpen) {
            QTimer::singleShot(0, [&] {
                sheet.setEnabled(!c.sheetDisabled);
                runBox();
                sheet.setEnabled(true);
                sheet.reject();
            });
            sheet.exec();
            EXPECT_EQ(focused, (std::vector<std::string>{"box", "box", "warning", "box"}));
        } else {
            runBox();
            EXPECT_EQ(focused, (std::vector<std::string>{"box", "warning", "box"}));
        }
    }
}

// Both input dialogs are filled from the keyboard top to bottom: the cursor
// starts in the upper field, Tab goes to the lower one, Enter takes both.
TEST(ListEntryDialogs, TypingFillsTheUpperFieldFirstAndEnterTakesBoth)
{
    CAddPresel prefix(nullptr, "", "");
    CAddNumber number(nullptr, "", "");
    for (QDialog* dialog : {static_cast<QDialog*>(&prefix), static_cast<QDialog*>(&number)}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        bool typed = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            QTest::keyClicks(QApplication::focusWidget(), "Oben");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(QApplication::focusWidget(), "0190");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            typed = true;
        });
        EXPECT_EQ(dialog->exec(), QDialog::Accepted);
        EXPECT_TRUE(typed);
    }
    EXPECT_EQ(prefix.GetPrefix(), "Oben");
    EXPECT_EQ(prefix.GetDescription(), "0190");
    EXPECT_EQ(number.GetName(), "Oben");
    EXPECT_EQ(number.GetNumber(), "0190");
}
