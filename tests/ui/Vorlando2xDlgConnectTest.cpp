#include <atomic>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "connection/ActiveProvider.h"
#include "foundation/SystemTime.h"
#include "foundation/Trace.h"
#include "foundation/gui/ControlId.h"
#include "online/Report.h"
#include "online/TarifUpdate.h"
#include "online/TransferExceptions.h"
#include "platform/Handles.h"
#include "platform/MessageBox.h"
#include "platform/gui/MessageBoxDialog.h"
#include "tariff/Rechnungseintrag.h"
#include "tariff/Tarif.h"
#include "platform/Text.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/ChronyPeer.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/ScriptedHttpPeer.h"
#include "tests/ui/FakeTrayHost.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/Vorlando2xDlgTestSupport.h"
#include "ui/ChannelBundlingTipDlg.h"
#include "ui/DlgDownload.h"
#include "ui/FreeTariffUpdateDlg.h"
#include "ui/ProviderList.h"
#include "ui/SortListCtrl.h"
#include "ui/SystemTray.h"
#include "ui/WzdPageOption7.h"
#include "ui/WzdSheetOption.h"

namespace {

using mainwndtest::PumpUntil;
using mainwndtest::RecordingDlg;

// A request line as the server logged it, its %XX escapes undone.
std::string PercentDecoded(const std::string& text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// Answers in the sample network, and costs a dial-in fee of 4.9 Ct.
constexpr const char* kTarifId = "id-20003";
constexpr const char* kTarifName = "Moselnetz";
constexpr double kDialInFee = 4.9;

class MainWindowConnectTest : public mainwndtest::MainWindowTest {
protected:
    // The user picks the provider in the ranked list and connects.
    void Connect(CVorlando2xDlg& window)
    {
        ConnectTo(window, kTarifName);
        ASSERT_EQ(window.GetActiveProvider()->GetCurrentTarif(), window.GetTarifModul().FindTarif(kTarifId));
    }

    static bool IsEnabled(CVorlando2xDlg& window, int controlId) { return window.Control(controlId)->isEnabled(); }
    // The machine's network view lists the simulated line while it is up.
    static bool LineListed() { return !testsupport::ReadFile(platform::PlatformRoot() / "net" / "ppp").empty(); }
    // Real seconds per program second for the hang-up's end report.
    static constexpr double kSlowClock = 10.0;
    // The reporting server: nginx, in front of a scripted peer that sees
    // each report as it comes and answers as it is told.
    void StartReportingServer(testsupport::NginxPeer& front, const testsupport::ScriptedHttpPeer& behind)
    {
        front.AddServerConfig("    location /report/ { proxy_pass http://127.0.0.1:" + std::to_string(behind.Port()) +
                              "; }");
        ASSERT_TRUE(front.Start()) << front.LastError();
        front.TrustCaInPlatform();
    }
    std::string StatusFile(CVorlando2xDlg& window) { return testsupport::ReadFile(window.StatusFilePath()); }
    bool StatusFileExists(CVorlando2xDlg& window) { return std::filesystem::exists(window.StatusFilePath()); }

    // The start connects to this tariff by itself, and a dial takes long
    // enough that the start's timers fall due inside it.
    static void DialLongToTheDefaultAutomatically()
    {
        std::string network = testsupport::ReadFile(std::filesystem::path(SOURCE_DIR) / "resources/network.sample");
        const std::string step = "delay.2=1500";
        network.replace(network.find(step), step.size(), "delay.2=20000");
        testsupport::WriteFile(rasapi::NetworkFile(), network);
        CSettings settings;
        settings.SetDefaultConnection(kTarifId);
        settings.SetAutomatic("2");
    }
};

}  // namespace

TEST_F(MainWindowConnectTest, ConnectAndHangUpThroughTheWindowWriteTheCostRecord)
{
    RecordingDlg window;
    Connect(window);

    EXPECT_TRUE(window.Received(CVorlando2xDlg::WM_DIALPROGRESS));
    EXPECT_TRUE(window.OwnsConnectedMutex());
    EXPECT_EQ(window.GetStatusResult(), "OK");
    EXPECT_EQ(window.GetStatusText(), std::string("Verbindung zu ") + kTarifName + " hergestellt.");
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_HANGUP), "&Trennen");
    EXPECT_TRUE(IsEnabled(window, CVorlando2xDlg::IDC_HANGUP));
    EXPECT_FALSE(IsEnabled(window, CVorlando2xDlg::IDC_CONNECT));
    EXPECT_TRUE(IsEnabled(window, CVorlando2xDlg::IDC_QUIT));
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_CONNECTION_GROUP),
              std::string("Aktuelle Verbindung : ") + kTarifName);
    EXPECT_TRUE(window.Control(1128)->isVisibleTo(&window));
    // Only the command-line mode writes the status file.
    EXPECT_FALSE(StatusFileExists(window));

    const COleDateTime before = COleDateTime::GetCurrentTime() - COleDateTimeSpan(1.0);
    ClickButton(window, CVorlando2xDlg::IDC_HANGUP);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_FALSE(window.OwnsConnectedMutex());
    EXPECT_TRUE(window.GetUserHangUp());
    EXPECT_EQ(window.GetStatusText(), "Verbindung wurde getrennt.");
    EXPECT_TRUE(IsEnabled(window, CVorlando2xDlg::IDC_CONNECT));
    EXPECT_FALSE(IsEnabled(window, CVorlando2xDlg::IDC_HANGUP));
    EXPECT_FALSE(window.Control(1128)->isVisibleTo(&window));

    // The record of the connection, with at least its dial-in fee.
    CRechnungsprotokoll& log = window.GetActiveProvider()->GetRechnungsprotokoll();
    EXPECT_GE(log.GetBetrag(before, COleDateTime::GetCurrentTime() + COleDateTimeSpan(1.0)), kDialInFee - 0.001);
}

// From the first second online, the online box, the list and the line
// below it name the provider connected, and the window goes to the tray
// with the connected icon and the cost tip.
TEST_F(MainWindowConnectTest, OnlineEverythingNamesTheConnectedProvider)
{
    uitest::FakeTrayHost trayHost;
    trayHost.available = true;
    RecordingDlg window;
    Initialise(window);
    CSortListCtrl* list = window.GetProviderList();
    auto selectedName = [list] { return list->GetItemText(list->GetSelectedItem(), 3); };
    // Not the provider selected at start, which the list used to jump back to.
    const std::string name = selectedName() == "Alpenfunk" ? "Spreewelle" : "Alpenfunk";
    int row = 0;
    while (row < list->GetItemCount() && list->GetItemText(row, 3) != name)
        ++row;
    ASSERT_LT(row, list->GetItemCount());
    list->SelectItem(row, true);
    CTarif* tarif = window.GetActiveProvider()->GetCurrentTarif();
    ASSERT_NE(tarif, nullptr);
    ASSERT_EQ(tarif->GetName(), name);

    window.messages.clear();
    ClickButton(window, CVorlando2xDlg::IDC_CONNECT);
    ASSERT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 1) << ::testing::PrintToString(BoxTexts());
    // Before the display's first tick: the connection's values, not the template's.
    EXPECT_EQ(window.ControlText(1130), providerlist::PriceText(*tarif));
    EXPECT_EQ(window.ControlText(1123), platform::FormatDouble(tarif->GetDialInFee(), 2) + " Ct");
    EXPECT_EQ(window.ControlText(1124).find_first_not_of(' '),
              window.ControlText(1124).find(std::to_string(tarif->GetPulse())));
    EXPECT_EQ(window.ControlText(1128).size(), 8u);
    EXPECT_NE(window.ControlText(1126), "200.000");

    ASSERT_TRUE(PumpUntil([&] { return window.Received(CVorlando2xDlg::WM_REFRESHLISTCTRL); }));
    EXPECT_EQ(selectedName(), name);
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_EINWAHL), platform::FormatDouble(tarif->GetDialInFee(), 2) + " Ct");

    ASSERT_TRUE(PumpUntil([&] { return trayHost.icons.size() == 1 && !window.isVisible(); }));
    EXPECT_FALSE(trayHost.icons[0]->icon.isNull());
    ASSERT_TRUE(PumpUntil([&] { return trayHost.icons[0]->tip.rfind("Zeit(h):", 0) == 0; }));
    EXPECT_NE(trayHost.icons[0]->tip.find(name), std::string::npos);
    window.SendMessage(CVorlando2xDlg::WM_APP_NOTIFY, 1242, 0);
    EXPECT_TRUE(window.isVisible());

    window.messages.clear();
    ClickButton(window, CVorlando2xDlg::IDC_HANGUP);
    ASSERT_TRUE(PumpUntil([&] { return window.Received(CVorlando2xDlg::WM_REFRESHLISTCTRL); }));
    EXPECT_EQ(selectedName(), name);
    EXPECT_EQ(window.GetActiveProvider()->GetCurrentTarif()->GetName(), name);
}

// An "&" in the provider's name is part of the name in the frame's caption,
// not a key letter that would take Alt+S from the window.
TEST_F(MainWindowConnectTest, TheConnectionFrameShowsAnAmpersandOfTheNameAsItIs)
{
    RecordingDlg window;
    ConnectTo(window, "Müller & Söhne Net");
    const std::string caption = window.ControlText(CVorlando2xDlg::IDC_CONNECTION_GROUP);
    EXPECT_EQ(caption, "Aktuelle Verbindung : Müller && Söhne Net");
    EXPECT_TRUE(QKeySequence::mnemonic(QString::fromStdString(caption)).isEmpty());
    ClickButton(window, CVorlando2xDlg::IDC_HANGUP);
}

TEST_F(MainWindowConnectTest, QuitWhileConnectedAsksAndNoKeepsTheLine)
{
    CVorlando2xDlg window;
    Connect(window);
    Answer("NO\nYES\n");

    window.OnCancel();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Es ist noch eine Verbindung aktiv !"), std::string::npos);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 1);
    EXPECT_TRUE(window.OwnsConnectedMutex());
    EXPECT_FALSE(window.EndedDuringInit());

    window.OnCancel();
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_FALSE(window.OwnsConnectedMutex());
    EXPECT_TRUE(window.EndedDuringInit());
    EXPECT_EQ(window.GetStatusText(), "Vorlando ist beendet.");
    EXPECT_FALSE(StatusFileExists(window));
}

TEST_F(MainWindowConnectTest, QuitWhileIdleAsksNothing)
{
    CVorlando2xDlg window;
    Initialise(window);
    window.OnCancel();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(window.EndedDuringInit());
    EXPECT_EQ(window.GetStatusResult(), "OK");
    EXPECT_EQ(window.GetStatusText(), "Vorlando ist beendet.");
}

TEST_F(MainWindowConnectTest, CloseWhileConnectedHangsUpWithoutAQuestionOnce)
{
    CVorlando2xDlg window;
    Connect(window);
    window.SendMessage(platform::WM_CLOSE);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_TRUE(window.EndedDuringInit());
    const std::string records = testsupport::ReadFile(window.GetActiveProvider()->GetRechnungsprotokoll().GetLogPath());

    // The updater repeats its request; the repeats change nothing.
    window.SendMessage(CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION);
    window.SendMessage(platform::WM_CLOSE);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(testsupport::ReadFile(window.GetActiveProvider()->GetRechnungsprotokoll().GetLogPath()), records);
}

TEST_F(MainWindowConnectTest, SessionEndHangsUpAndEndsWithoutAQuestion)
{
    CVorlando2xDlg window;
    Connect(window);
    EXPECT_EQ(window.SendMessage(platform::WM_QUERYENDSESSION), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_TRUE(window.EndedDuringInit());
}

TEST_F(MainWindowConnectTest, RemoteHangUpNeedsItsParametersAndWritesTheStatusFile)
{
    CVorlando2xDlg window;
    Connect(window);
    window.SendMessage(CVorlando2xDlg::WM_REMOTE_HANGUP, 8, 14);
    window.SendMessage(CVorlando2xDlg::WM_REMOTE_HANGUP, 7, 15);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 1);
    EXPECT_FALSE(StatusFileExists(window));

    window.SendMessage(CVorlando2xDlg::WM_REMOTE_HANGUP, 8, 15);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_EQ(StatusFile(window), "OK\nVerbindung wurde getrennt.\n");
}

TEST_F(MainWindowConnectTest, CommandLineConnectWritesTheEntryIntoTheStatusFile)
{
    CVorlando2xDlg window;
    CVorlando2xDlg::CommandLine commandLine;
    commandLine.connect = true;
    window.SetCommandLine(commandLine);
    Connect(window);
    const std::string status = StatusFile(window);
    EXPECT_EQ(status.rfind(std::string("OK\nVerbindung zu ") + kTarifName + " hergestellt.\n", 0), 0u) << status;
    EXPECT_GT(status.size(), std::string("OK\nVerbindung zu Moselnetz hergestellt.\n\n").size());

    // Quitting in command-line mode tells the caller that the user ended it.
    Answer("YES\n");
    window.OnCancel();
    EXPECT_EQ(StatusFile(window), "ERROR\nUser hat den Vorlando beendet.\n");
}

TEST_F(MainWindowConnectTest, RemoteDialEntryDialsOnlyWithTheFile)
{
    CVorlando2xDlg window;
    Initialise(window);
    window.SendMessage(CVorlando2xDlg::WM_REMOTE_DIALENTRY, 8, 15);
    EXPECT_FALSE(std::filesystem::exists(rasapi::DialedLogFile()));
    EXPECT_FALSE(window.GetCommandLine().btx);

    testsupport::WriteFile(window.RasNameFilePath(), "Mein Anbieter\n");
    Answer("CANCEL\nCANCEL\nOK\nOK\n");
    window.SendMessage(CVorlando2xDlg::WM_REMOTE_DIALENTRY, 8, 15);
    EXPECT_FALSE(std::filesystem::exists(window.RasNameFilePath()));
    EXPECT_TRUE(window.GetCommandLine().btx);
    EXPECT_EQ(window.GetCommandLine().rasEntry, "Mein Anbieter");
    // The dial went out; the status file tells the caller its result.
    EXPECT_TRUE(std::filesystem::exists(window.StatusFilePath()));
    window.OnTrennen();
}

TEST_F(MainWindowConnectTest, UpdaterGetsTheAddressAsOneArgumentAndOnlyASafeOne)
{
    const std::filesystem::path updater = programFolder / "kelpoupd";
    std::filesystem::remove(updater);
    const std::filesystem::path args = root / "updater.args";
    testsupport::WriteFile(updater, "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > " + args.string() + ".part\nmv " +
                                        args.string() + ".part " + args.string() + "\n");
    ::chmod(updater.c_str(), 0755);

    CVorlando2xDlg window;
    Connect(window);
    for (const char* bad : {"https://update.example/a b", "-https://update.example/", "ftp://update.example/",
                            "https://update.example/\"x"}) {
        window.GetSettings().SetUrlAutoUpdate(bad);
        window.StartUpdater();
    }
    PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(std::filesystem::exists(args));

    window.GetSettings().SetUrlAutoUpdate("https://update.example/u?a=1&b=2");
    window.StartUpdater();
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(args); }));
    EXPECT_EQ(testsupport::ReadFile(args), programFolder.string() + "\n-url:https://update.example/u?a=1&b=2\n");

    // A read-only program file: the updater could not replace it. A copy of
    // its own, so that the build's program keeps its mode.
    std::filesystem::remove(args);
    std::filesystem::remove(programFolder / "vorlando");
    std::filesystem::copy_file(std::filesystem::path(PROGRAM_DIR) / "vorlando", programFolder / "vorlando");
    ::chmod((programFolder / "vorlando").c_str(), 0555);
    window.StartUpdater();
    PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(std::filesystem::exists(args));
    window.OnTrennen();
}

TEST_F(MainWindowConnectTest, FailedStartUpCheckEndsWithoutTheModalLoop)
{
    // A machine without the Remote Access Service: the check fails at once.
    testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "RASAPI32.DLL\n");
    bool modalLoopEntered = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            modalLoopEntered = true;
            modal->done(0);
        }
    });
    guard.start(3000);

    CVorlando2xDlg window;
    window.SetStartedByDialingLibrary(true);
    ASSERT_TRUE(window.CheckSingleInstance());
    window.DoModal();
    EXPECT_FALSE(modalLoopEntered);
    EXPECT_FALSE(window.IsInitialised());
    EXPECT_TRUE(window.EndedDuringInit());
    // The last mutex operation took the connected mutex.
    EXPECT_TRUE(window.OwnsConnectedMutex());
}

TEST_F(MainWindowConnectTest, ModalRunEndsOnTheUpdatersRequest)
{
    CVorlando2xDlg window;
    window.SetStartedByDialingLibrary(true);
    ASSERT_TRUE(window.CheckSingleInstance());
    QTimer::singleShot(200, [&window] { window.PostMessage(CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION); });
    EXPECT_EQ(window.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(window.IsInitialised());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(window.OwnsConnectedMutex());
}

// Escape while the line is being dialled cancels the dial, as the
// "Abbrechen" shown then does; the program goes on.
TEST_F(MainWindowConnectTest, EscapeDuringTheDialCancelsItAndKeepsTheProgram)
{
    std::string network = testsupport::ReadFile(std::filesystem::path(SOURCE_DIR) / "resources/network.sample");
    const std::string step = "delay.2=1500";
    network.replace(network.find(step), step.size(), "delay.2=20000");
    testsupport::WriteFile(rasapi::NetworkFile(), network);
    CVorlando2xDlg window;
    Initialise(window);
    window.GetActiveProvider()->SetSkipPostConnectTasks(true);
    bool quitDisabled = false;
    QTimer::singleShot(300, [&] {
        quitDisabled = !IsEnabled(window, CVorlando2xDlg::IDC_QUIT);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    ClickButton(window, CVorlando2xDlg::IDC_CONNECT);
    EXPECT_TRUE(quitDisabled);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_FALSE(window.EndedDuringInit());
    EXPECT_TRUE(IsEnabled(window, CVorlando2xDlg::IDC_QUIT));
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_HANGUP), "&Trennen");
}

// After the switch to ISDN the connect asks first whether to dial on both
// channels; "Normal" dials on one, and the question comes again next time.
TEST_F(MainWindowConnectTest, TheConnectAfterTheSwitchToIsdnOffersDoubleSpeedFirst)
{
    CSettings settings;
    settings.SetDefaultDFUDeviceTyp("isdn");
    settings.SetChannelBundlingTip(true);
    CVorlando2xDlg window;
    std::string offered;
    uitest::WhenModal([&](QWidget* modal) {
        offered = modal ? modal->windowTitle().toStdString() : std::string();
        if (auto* normal = qobject_cast<QAbstractButton*>(FindControl(modal, ChannelBundlingTipDlg::IDC_NORMAL)))
            normal->click();
    });
    Connect(window);
    EXPECT_EQ(offered, "Doppelte Geschwindigkeit aktivieren");
    EXPECT_FALSE(CSettings().GetChannelBundling());
    EXPECT_TRUE(CSettings().GetChannelBundlingTip());
}

// What comes while the double-speed question of a connect is open waits for
// the user's answer and then takes that connect's place: a caller's connect
// dials once, under a question of its own, and the program's end dials
// nothing. Every question that shows is answered "Normal".
TEST_F(MainWindowConnectTest, WhatComesDuringTheDoubleSpeedQuestionReplacesItsConnect)
{
    struct Case {
        const char* name;
        platform::UINT msg;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
        bool upAtTheEnd;
    };
    const Case cases[] = {
        {"caller's connect", CVorlando2xDlg::WM_REMOTE_RECONNECT, CVorlando2xDlg::kRemoteWParam,
         CVorlando2xDlg::kRemoteLParam, true},
        {"updater's end", CVorlando2xDlg::WM_QUIT_WITHOUT_QUESTION, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        std::filesystem::remove(rasapi::DialedLogFile(), ec);
        CSettings settings;
        settings.SetDefaultDFUDeviceTyp("isdn");
        settings.SetChannelBundlingTip(true);
        Answer("OK\nOK\nOK\n");
        CVorlando2xDlg window;
        PickToConnect(window, kTarifName);
        window.GetSettings().SetAutomatic("2");
        size_t mostOpen = 0;
        bool sent = false;
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            std::vector<QAbstractButton*> normal;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* tip = dynamic_cast<ChannelBundlingTipDlg*>(widget); tip && tip->isVisible())
                    normal.push_back(qobject_cast<QAbstractButton*>(FindControl(tip, ChannelBundlingTipDlg::IDC_NORMAL)));
            mostOpen = std::max(mostOpen, normal.size());
            if (normal.empty())
                return;
            if (!sent) {
                sent = true;
                // From a handler of its own: the command may open a loop.
                QTimer::singleShot(0, [&] { window.SendMessage(c.msg, c.wParam, c.lParam); });
                return;
            }
            if (normal.back())
                normal.back()->click();
        });
        answerer.start(20);
        ClickButton(window, CVorlando2xDlg::IDC_CONNECT);
        if (c.upAtTheEnd)
            EXPECT_TRUE(PumpUntil([&] { return window.GetActiveProvider()->GetConnectionState(-1) == 1; }));
        PumpUntil([] { return false; }, 300);
        answerer.stop();
        EXPECT_EQ(mostOpen, 1u);
        const std::string dialed =
            std::filesystem::exists(rasapi::DialedLogFile()) ? testsupport::ReadFile(rasapi::DialedLogFile()) : "";
        EXPECT_EQ(std::count(dialed.begin(), dialed.end(), '\n'), c.upAtTheEnd ? 1 : 0) << dialed;
        for (const std::string& text : BoxTexts())
            EXPECT_EQ(text.find("Es ist noch eine Verbindung aktiv"), std::string::npos) << text;
        if (window.GetActiveProvider() && window.GetActiveProvider()->GetConnectionState(-1) == 1)
            window.OnTrennen();
    }
}

// "Beenden" from the tray menu while the options are open (the window and
// its sheet may be hidden in the tray then): the sheet is closed and the run
// ends, as the quit without question does it.
TEST_F(MainWindowConnectTest, TheTraysQuitEndsTheRunWhileTheOptionsAreOpen)
{
    CVorlando2xDlg window;
    window.SetStartedByDialingLibrary(true);
    ASSERT_TRUE(window.CheckSingleInstance());
    bool sheetShown = false;
    bool closedByQuit = false;
    QTimer::singleShot(200, [&] {
        uitest::WhenModal([&](QWidget* modal) {
            sheetShown = modal && modal->windowTitle() == QStringLiteral("Optionen");
            window.SendMessage(platform::WM_COMMAND, CSystemTray::kCommandQuit, 0);
            closedByQuit = modal && !modal->isVisible();
        });
        window.OnOptionen();
    });
    EXPECT_EQ(window.DoModal(), platform::IDCANCEL);
    EXPECT_TRUE(sheetShown);
    EXPECT_TRUE(closedByQuit);
}

// The end of the session comes while a question is open in the window's
// loop: the question is declined (its Yes would start again what is to
// stop), and the warning the code after it opens goes too, as does one
// without owner, so that one signal ends the run.
TEST_F(MainWindowConnectTest, OneEndSignalEndsTheRunWhateverBoxIsOpen)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        CVorlando2xDlg window;
        window.SetStartedByDialingLibrary(true);
        ASSERT_TRUE(window.CheckSingleInstance());
        std::vector<int> answers;
        QTimer::singleShot(200, &window, [&window, &answers, signal] {
            QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); });
            answers.push_back(platform::ShowMessageBoxDialog(&window, "Erneut wählen?", "Vorlando", platform::MB_YESNO));
            answers.push_back(platform::ShowMessageBoxDialog(&window, "Achtung", "Vorlando", platform::MB_OK));
            answers.push_back(platform::ShowMessageBoxDialog(nullptr, "Warnung", "", platform::MB_OKCANCEL));
        });
        // Keeps a fault from hanging the test: whatever is still open later goes.
        QTimer rescue;
        QObject::connect(&rescue, &QTimer::timeout, [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                    box->done(0);
        });
        rescue.start(30000);
        EXPECT_EQ(window.DoModal(), platform::IDCANCEL);
        EXPECT_EQ(answers, (std::vector<int>{platform::IDNO, platform::IDOK, platform::IDCANCEL}));
        EXPECT_EQ(window.GetStatusText(), "Vorlando ist beendet.");
    }
}

// The end of the session by a signal hangs the line up as any end does, and
// the report of the connection's end still goes out then: ending the
// transfers under way must not refuse the end's own.
TEST_F(MainWindowConnectTest, TheEndSignalStillReportsTheConnectionsEnd)
{
    testsupport::NginxPeer server(root / "web");
    server.AddServerConfig("    location /report/ { return 200 \"ok\"; }");
    ASSERT_TRUE(server.Start()) << server.LastError();
    server.TrustCaInPlatform();
    const auto reports = [&server] {
        const std::string log = server.AccessLog();
        size_t count = 0;
        for (size_t at = log.find("GET /report/"); at != std::string::npos; at = log.find("GET /report/", at + 1))
            ++count;
        return count;
    };
    CVorlando2xDlg window;
    window.GetSettings().SetUrlReporting(server.Url("/report"));
    Connect(window);
    const size_t before = reports();
    // The report's time-outs on the real clock: at the tests' scale they
    // are a fifth of a second, less than a TLS handshake on a loaded machine.
    platform::clock::SetTimeScaleForTest(1.0);
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(PumpUntil([&] { return window.EndedDuringInit(); }));
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    // It goes on beside the end; nginx logs it once it has answered.
    EXPECT_TRUE(PumpUntil([&] { return reports() == before + 1; })) << server.AccessLog();
}

// A price that changes while online ends a part of the connection for the
// report as it does for the cost log: the report server hears of each part
// at its own price, not of the whole at the first one.
TEST_F(MainWindowConnectTest, TheEndReportBillsEachPriceOfTheConnectionAtItsOwn)
{
    testsupport::NginxPeer server(root / "web");
    server.AddServerConfig("    location /report/ { return 200 \"ok\"; }");
    ASSERT_TRUE(server.Start()) << server.LastError();
    server.TrustCaInPlatform();
    // Saturday night: at midnight Elbkiesel falls from 1.59 to its Sunday's
    // 0.49 Ct. A slower clock than the tests' leaves the connect time to
    // come up before then on a loaded machine.
    ::setenv("PLATFORM_TIME_SCALE", "0.05", 1);
    platform::clock::SetTimeScaleForTest(0.05);
    ASSERT_NO_FATAL_FAILURE(RunOnTheLast(6, 23, 58, 30));

    CVorlando2xDlg window;
    window.GetSettings().SetUrlReporting(server.Url("/report"));
    ConnectTo(window, "Elbkiesel");
    const auto records = [&window] {
        const std::string log = testsupport::ReadFile(window.GetActiveProvider()->GetRechnungsprotokoll().GetLogPath());
        std::vector<BillRecord> read;
        BillLogReader reader(log);
        for (BillRecord record; reader.Next(record);)
            read.push_back(record);
        return read;
    };
    // The part at the old price is written when the price changes.
    ASSERT_TRUE(PumpUntil([&] { return records().size() == 1; }));
    ClickButton(window, CVorlando2xDlg::IDC_HANGUP);
    const std::vector<BillRecord> parts = records();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].price, "1.59");
    EXPECT_EQ(parts[1].price, "0.49");

    // The end report as the server got it; should its handshake outrun the
    // fast clock's time-out on a loaded machine, as kept for the next connect.
    std::string report;
    const bool sent = PumpUntil(
        [&] {
            const std::string log = PercentDecoded(server.AccessLog());
            const size_t end = log.rfind("endtime=");
            if (end != std::string::npos)
                report = log.substr(log.rfind("GET /report/", end));
            return !report.empty();
        },
        20000);
    if (!sent && window.GetSettings().ReadUserString("Reporting"))
        report = window.GetSettings().GetLastValue();
    ASSERT_NE(report.find("endtime="), std::string::npos) << server.AccessLog();
    EXPECT_NE(report.find("||price=159,49,||pulse=1,1,"), std::string::npos) << report;
    // Each part's seconds and cost: as long as its record says, at its price.
    std::vector<long> seconds, costs;
    for (const auto& [key, list] : {std::pair{std::string("||duration="), &seconds}, {"||cost=", &costs}}) {
        const size_t at = report.find(key);
        ASSERT_NE(at, std::string::npos) << report;
        std::istringstream values(report.substr(at + key.size(), report.find("||", at + key.size()) - at - key.size()));
        for (std::string value; std::getline(values, value, ',');)
            list->push_back(std::stol(value));
    }
    ASSERT_EQ(seconds.size(), 2u) << report;
    ASSERT_EQ(costs.size(), 2u) << report;
    for (int part = 0; part < 2; ++part) {
        int h = 0, m = 0, sec = 0;
        ASSERT_EQ(std::sscanf(parts[part].duration.c_str(), "%d:%d:%d", &h, &m, &sec), 3);
        EXPECT_NEAR(seconds[part], (h * 60 + m) * 60 + sec, 1) << report;
        const double price = part == 0 ? 1.59 : 0.49;
        EXPECT_NEAR(costs[part], seconds[part] * price / 60 * 100, price / 60 * 100 + 1) << report;
    }
}

// A connected window whose reports go through nginx to a scripted peer
// that takes each and holds its answer until the test tells it otherwise;
// the program traces into traceFile.
class HeldEndReportTest : public MainWindowConnectTest {
protected:
    void TearDown() override
    {
        trace::Configure(false, "");
        MainWindowConnectTest::TearDown();
    }

    void ConnectReportingToTheHeldServer(CVorlando2xDlg& window)
    {
        server.SetReply("", /*holdOpen=*/true);
        front.emplace(root / "web");
        ASSERT_NO_FATAL_FAILURE(StartReportingServer(*front, server));
        Connect(window);
        window.GetSettings().SetUrlReporting(front->Url("/report"));
        traceFile = root / "trace.txt";
        trace::Configure(true, traceFile.string());
    }

    testsupport::ScriptedHttpPeer server;
    std::optional<testsupport::NginxPeer> front;
    std::filesystem::path traceFile;
};

// The end report of a hang-up goes out while the line still carries it: to a
// server that answers a moment after the request, as one across a real line
// does, it has gone, once and taken, before the line is dropped.
TEST_F(HeldEndReportTest, TrennenSendsTheEndReportBeforeTheLineGoes)
{
    CVorlando2xDlg window;
    ConnectReportingToTheHeldServer(window);
    server.SetTrickle(testsupport::ScriptedHttpPeer::Response(200, "ok"), 200);
    std::atomic<int> listedAtRequest{-1};
    server.OnReplySent([&listedAtRequest] { listedAtRequest = LineListed(); });
    // The hang-up's bound ten times longer in real time than the program's,
    // so the report's handshake fits in it on a loaded machine; the window's
    // own pause after the hang-up goes by at once.
    platform::clock::SetTimeScaleForTest(kSlowClock);
    platform::clock::SetSleepAdvancesForTest(true);
    ClickButton(window, CVorlando2xDlg::IDC_HANGUP);
    const bool stored = CSettings().ReadUserString(CReport::PendingValueName(0));
    platform::clock::SetSleepAdvancesForTest(false);

    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_FALSE(LineListed());
    EXPECT_EQ(listedAtRequest, 1);
    EXPECT_FALSE(stored);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(window.GetStatusText(), "Verbindung wurde getrennt.");
}

// A reporting server that takes the end report and never answers holds the
// hang-up no longer than its bound, and the window answers meanwhile. The
// end line stays for the next connect until a server has taken it.
TEST_F(HeldEndReportTest, TrennenWaitsForAStalledReportingServerOnlyBriefly)
{
    CVorlando2xDlg window;
    ConnectReportingToTheHeldServer(window);
    // What the window is while the server holds the report. Then the
    // bound's time is let pass at once.
    struct {
        bool served = false, listed = false, hangUpEnabled = true;
        std::string status;
    } meanwhile;
    server.OnReplySent([&] {
        QMetaObject::invokeMethod(
            &window,
            [&] {
                meanwhile.served = true;
                meanwhile.listed = LineListed();
                meanwhile.hangUpEnabled = IsEnabled(window, CVorlando2xDlg::IDC_HANGUP);
                meanwhile.status = window.ControlText(CVorlando2xDlg::IDC_STATUS);
                platform::clock::Advance(std::chrono::milliseconds(CActiveProvider::kEndReportWaitMs));
            },
            Qt::QueuedConnection);
    });
    // The hang-up's bound ten times longer in real time than the
    // program's, so the report's handshake fits in it on a loaded machine;
    // the report's time-outs in real seconds or more, so only a hang-up
    // that waited for the server could see one run out.
    platform::clock::SetTimeScaleForTest(kSlowClock);
    // When the hang-up gives up waiting and drops the line, by the
    // program's clock. From then on the rest of the hang-up runs on the
    // real clock, and the window's own pause after it goes by at once.
    std::atomic<bool> watching{true};
    std::atomic<uint64_t> droppedAt{0};
    std::thread watch([&] {
        while (watching && droppedAt == 0) {
            if (testsupport::ReadFile(traceFile).find("die Verbindung wird getrennt") != std::string::npos) {
                droppedAt = platform::clock::TickCount64();
                platform::clock::SetTimeScaleForTest(1.0);
                platform::clock::SetSleepAdvancesForTest(true);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const uint64_t clicked = platform::clock::TickCount64();
    ClickButton(window, CVorlando2xDlg::IDC_HANGUP);
    platform::clock::SetSleepAdvancesForTest(false);
    watching = false;
    watch.join();

    EXPECT_TRUE(meanwhile.served);
    EXPECT_TRUE(meanwhile.listed);
    EXPECT_FALSE(meanwhile.hangUpEnabled);
    EXPECT_EQ(meanwhile.status, "Trenne Verbindung ...");
    // The bound, and the request's way to the server on the slowed clock.
    ASSERT_NE(droppedAt, 0u);
    EXPECT_LT(droppedAt - clicked, 2 * CActiveProvider::kEndReportWaitMs);
    EXPECT_FALSE(LineListed());
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_EQ(window.GetStatusText(), "Verbindung wurde getrennt.");
    EXPECT_TRUE(IsEnabled(window, CVorlando2xDlg::IDC_CONNECT));
    // Not waited for the server's time-out: the report ran on past the drop.
    // The hang-up's later pauses go by at once on the program's clock, so
    // on a loaded machine the report may see its time-out run out before
    // the window is back; it comes after the drop then.
    const std::string refused = "konnte für das Reporting nicht geöffnet werden";
    const std::string trace = testsupport::ReadFile(traceFile);
    const size_t refusedAt = trace.find(refused);
    EXPECT_TRUE(refusedAt == std::string::npos || refusedAt > trace.find("die Verbindung wird getrennt")) << trace;

    server.Stop();
    EXPECT_TRUE(PumpUntil([&] { return testsupport::ReadFile(traceFile).find(refused) != std::string::npos; }));
    trace::Configure(false, "");
    EXPECT_EQ(server.Connections(), 1);
    CSettings settings;
    ASSERT_TRUE(settings.ReadUserString(CReport::PendingValueName(0)));
    EXPECT_NE(settings.GetLastValue().find("tarifid="), std::string::npos) << settings.GetLastValue();
}

// The program's end asked for while the hang-up waits for the end report
// (the updater's request, the session's end) drops the line at once, and
// the hang-up is not done twice.
TEST_F(HeldEndReportTest, AnEndWhileTheHangUpWaitsDropsTheLineOnce)
{
    CVorlando2xDlg window;
    ConnectReportingToTheHeldServer(window);
    server.OnReplySent([&window] {
        QMetaObject::invokeMethod(
            &window, [&window] { window.PostMessage(platform::WM_CLOSE, 0, 0); }, Qt::QueuedConnection);
    });
    // The hang-up's bound ten times longer in real time than the
    // program's, so that the end comes inside it.
    platform::clock::SetTimeScaleForTest(kSlowClock);
    platform::clock::SetSleepAdvancesForTest(true);
    ClickButton(window, CVorlando2xDlg::IDC_HANGUP);
    platform::clock::SetSleepAdvancesForTest(false);
    trace::Configure(false, "");
    server.Stop();

    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_TRUE(window.EndedDuringInit());
    EXPECT_EQ(window.GetStatusText(), "Vorlando ist beendet.");
    const std::string trace = testsupport::ReadFile(traceFile);
    // Not waited to the bound.
    EXPECT_EQ(trace.find("die Verbindung wird getrennt"), std::string::npos) << trace;
    const size_t secondPass = trace.find("before HangUp 2");
    ASSERT_NE(secondPass, std::string::npos) << trace;
    EXPECT_EQ(trace.find("before HangUp 2", secondPass + 1), std::string::npos) << trace;
}

// A caller's reconnect that comes while the hang-up waits for the end
// report waits for the hang-up's end, then dials anew.
TEST_F(HeldEndReportTest, ACallersReconnectWaitsForTheHangUpsEnd)
{
    CVorlando2xDlg window;
    ConnectReportingToTheHeldServer(window);
    window.GetSettings().SetAutomatic("2");
    std::atomic<bool> posted{false};
    server.OnReplySent([&] {
        QMetaObject::invokeMethod(
            &window,
            [&] {
                window.PostMessage(CVorlando2xDlg::WM_REMOTE_RECONNECT, CVorlando2xDlg::kRemoteWParam,
                                   CVorlando2xDlg::kRemoteLParam);
                posted = true;
                // The rest at the tests' pace.
                platform::clock::SetTimeScaleForTest(0.02);
            },
            Qt::QueuedConnection);
    });
    platform::clock::SetTimeScaleForTest(kSlowClock);
    ClickButton(window, CVorlando2xDlg::IDC_HANGUP);

    EXPECT_TRUE(posted);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_EQ(window.GetStatusText(), "Verbindung wurde getrennt.");
    EXPECT_TRUE(PumpUntil([&] { return window.GetActiveProvider()->GetConnectionState(-1) == 1; }));
    trace::Configure(false, "");
    EXPECT_NE(testsupport::ReadFile(traceFile).find("Fernbefehl 406 wartet auf das Ende der Trennung"),
              std::string::npos);
    server.Stop();
}

// A tariff server that accepts and then sends nothing holds the download in
// its transfer until the transfer's own time-out. The end, by one signal or
// by "Beenden" while the window waits, ends the transfer at once: no
// warning of the old tariffs, the line hung up, the tariff file in use as it
// was.
class StalledTariffDownloadTest : public MainWindowConnectTest {
protected:
    using Download = std::function<int(CVorlando2xDlg&, CTarifUpdate&)>;

    // The download window's run: its result code.
    static int InTheWindow(CVorlando2xDlg& window, CTarifUpdate& update)
    {
        CDlgDownload dialog(&window);
        dialog.SetTarifUpdate(&update);
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.WindowProc(platform::WM_TIMER, CDlgDownload::kStartTimer, 0); });
        return dialog.DoModal();
    }
    // A transfer with no window to serve meanwhile: 1 installed, 0 not.
    static int Directly(CVorlando2xDlg&, CTarifUpdate& update) { return update.DownloadTarif(nullptr, "", 0) ? 1 : 0; }
    // The free update offer's download, and the set-up wizard's, each in
    // its window: 1 installed, 0 not.
    static int InTheOffer(CVorlando2xDlg& window, CTarifUpdate&)
    {
        FreeTariffUpdateDlg offer(&window, &window.GetSettings(), window.GetActiveProvider());
        const QString before = window.GetSettings().GetCheckTarif().c_str();
        offer.DownloadTariff();
        return window.GetSettings().GetCheckTarif().c_str() == before ? 0 : 1;
    }
    int InTheWizard(CVorlando2xDlg& window, CTarifUpdate&)
    {
        CActiveProvider* provider = window.GetActiveProvider();
        CWzdSheetOption wizard(&window, provider->GetConnection(), provider->GetRasEntry());
        wizard.SetActiveProvider(provider);
        auto* page = dynamic_cast<CWzdPageOption7*>(wizard.GetPage(CWzdSheetOption::kDownloadPage));
        if (!page)
            return -1;
        page->SetSettings(&window.GetSettings());
        // The wizard reads the configuration, whose trace setting is off.
        trace::Configure(true, (root / "trace.txt").string());
        return page->DownloadTariffData() ? 1 : 0;
    }

    // end is called on another thread once the transfer has begun.
    void RunAndEnd(const Download& download, int expected, const std::function<void(CVorlando2xDlg&)>& end)
    {
        testsupport::ScriptedHttpPeer server;
        server.SetReply("", /*holdOpen=*/true);
        const auto tarifFile = dataFolder / "tarif.dat";
        std::filesystem::last_write_time(tarifFile,
                                         std::filesystem::last_write_time(tarifFile) - std::chrono::hours(24 * 400));
        const std::string inUse = testsupport::ReadFile(tarifFile);
        CVorlando2xDlg window;
        Connect(window);
        window.GetSettings().SetUrlTarifeUpdate(server.Url("/tarif.dat"));
        if (stallMessageFile)
            testsupport::AddRemapLine("vorlando.xaldo.de:443", server.Port());
        Answer("YES\n");
        // The transfer's time-out in real seconds, so that only the end can
        // come before it; the trace tells which ended the transfer.
        platform::clock::SetTimeScaleForTest(1.0);
        const auto traceFile = root / "trace.txt";
        trace::Configure(true, traceFile.string());

        CTarifUpdate update(&window.GetActiveProvider()->GetOnlineHost());
        std::thread ender([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (server.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            end(window);
        });
        const int result = download(window, update);
        ender.join();
        // Ended in the message file's download: the tariff file was not asked for.
        if (stallMessageFile) {
            EXPECT_EQ(server.Connections(), 1);
        }
        trace::Configure(false, "");
        EXPECT_EQ(result, expected);
        EXPECT_NE(testsupport::ReadFile(traceFile).find("Abbruch wegen exception: The operation was cancelled"),
                  std::string::npos);
        EXPECT_TRUE(PumpUntil([&] { return window.EndedDuringInit(); }));
        EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
        EXPECT_EQ(testsupport::ReadFile(tarifFile), inUse);
        EXPECT_EQ(window.GetStatusText(), "Vorlando ist beendet.");
    }
    static void EndSignal(CVorlando2xDlg&) { ::kill(::getpid(), SIGTERM); }
    // The maker's message server stalls too (the wizard fetches the
    // message file first).
    bool stallMessageFile = false;
    // "Beenden" queued to the main window while the transfer waits.
    void BeendenEndsIt(const Download& download, int expected)
    {
        RunAndEnd(download, expected, [](CVorlando2xDlg& window) {
            QMetaObject::invokeMethod(&window, [&window] { window.OnCancel(); }, Qt::QueuedConnection);
        });
        // Only the question whether to end the connection: no warning, and
        // the offer asks not to try again.
        ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
        EXPECT_NE(BoxTexts()[0].find("Es ist noch eine Verbindung aktiv !"), std::string::npos);
    }
};

TEST_F(StalledTariffDownloadTest, OneEndSignalEndsItInTheWindow)
{
    RunAndEnd(InTheWindow, 101, EndSignal);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

TEST_F(StalledTariffDownloadTest, OneEndSignalEndsItWhereNoEventsAreServed)
{
    RunAndEnd(Directly, 0, EndSignal);
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
}

// The click reaches the window only if it serves its events meanwhile.
// Each window in a process of its own: the end of the transfers is for good.
TEST_F(StalledTariffDownloadTest, BeendenEndsItInTheWindow) { BeendenEndsIt(InTheWindow, 101); }

TEST_F(StalledTariffDownloadTest, BeendenEndsItInTheFreeUpdateOffer) { BeendenEndsIt(InTheOffer, 0); }

TEST_F(StalledTariffDownloadTest, BeendenEndsItInTheSetUpWizard)
{
    BeendenEndsIt([this](CVorlando2xDlg& window, CTarifUpdate& update) { return InTheWizard(window, update); }, 0);
}

TEST_F(StalledTariffDownloadTest, BeendenEndsTheSetUpWizardsMessageFileDownload)
{
    stallMessageFile = true;
    BeendenEndsIt([this](CVorlando2xDlg& window, CTarifUpdate& update) { return InTheWizard(window, update); }, 0);
}

// The work after a connect fetches the message file with no window waiting
// for it; "Beenden" while the maker's server stalls ends that transfer (and
// the banner file's after it would be ended too: the same progress).
TEST_F(StalledTariffDownloadTest, BeendenEndsTheMessageFileDownloadAfterAConnect)
{
    testsupport::ScriptedHttpPeer server;
    server.SetReply("", /*holdOpen=*/true);
    testsupport::AddRemapLine("vorlando.xaldo.de:443", server.Port());
    Answer("YES\n");
    CVorlando2xDlg window;
    PickToConnect(window, kTarifName);
    // The transfer's time-out in real seconds, so that only the end can come
    // before it; the trace tells which ended the transfer.
    platform::clock::SetTimeScaleForTest(1.0);
    const auto traceFile = root / "trace.txt";
    std::thread ender([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // On only now: the work reads the configuration, whose trace
        // setting is off, before it goes online.
        trace::Configure(true, traceFile.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QMetaObject::invokeMethod(&window, [&window] { window.OnCancel(); }, Qt::QueuedConnection);
    });
    ClickButton(window, CVorlando2xDlg::IDC_CONNECT);
    ender.join();
    trace::Configure(false, "");
    EXPECT_EQ(server.Connections(), 1);
    const std::string trace = testsupport::ReadFile(traceFile);
    EXPECT_NE(trace.find("Abbruch wegen exception: The operation was cancelled"), std::string::npos) << trace;
    EXPECT_TRUE(PumpUntil([&] { return window.EndedDuringInit(); }));
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_NE(BoxTexts()[0].find("Es ist noch eine Verbindung aktiv !"), std::string::npos);
}

// The line comes up while the window waits in the tray (an automatic dial
// after a start into the tray): the tray's "Verbindung trennen" can end it
// while the work after the connect still fetches the message file, not only
// once that work is done.
TEST_F(MainWindowConnectTest, TheTrayHangsUpWhileTheWorkAfterTheConnectRuns)
{
    uitest::FakeTrayHost trayHost;
    trayHost.available = true;
    testsupport::ScriptedHttpPeer server;
    server.SetReply("", /*holdOpen=*/true);
    testsupport::AddRemapLine("vorlando.xaldo.de:443", server.Port());
    CVorlando2xDlg window;
    PickToConnect(window, kTarifName);
    window.CreateTrayIcon();
    ASSERT_NE(window.Tray(), nullptr);
    auto disconnect = [&]() -> QAction* {
        for (QAction* action : window.Tray()->GetSubMenu()->actions())
            if (action->text() == "Verbindung trennen")
                return action;
        return nullptr;
    };
    ASSERT_NE(disconnect(), nullptr);
    EXPECT_FALSE(disconnect()->isEnabled());
    platform::clock::SetTimeScaleForTest(1.0);
    std::atomic<int> enabledDuringWork{-1};
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QMetaObject::invokeMethod(
            &window,
            [&] {
                QAction* item = disconnect();
                enabledDuringWork = item && item->isEnabled() ? 1 : 0;
                if (item)
                    item->trigger();
            },
            Qt::QueuedConnection);
    });
    ClickButton(window, CVorlando2xDlg::IDC_CONNECT);
    user.join();
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(enabledDuringWork, 1);
    EXPECT_TRUE(PumpUntil([&] { return window.GetActiveProvider()->GetConnectionState(-1) == 0; }));
    EXPECT_FALSE(disconnect()->isEnabled());
    EXPECT_TRUE(IsEnabled(window, CVorlando2xDlg::IDC_CONNECT));
}

// A caller's connect that the user hangs up while the work after it runs:
// the caller reads the hang-up, not a dial that was cut short.
TEST_F(MainWindowConnectTest, AHangUpDuringTheWorkAfterTheConnectIsWhatTheCallerReads)
{
    testsupport::ScriptedHttpPeer server;
    server.SetReply("", /*holdOpen=*/true);
    testsupport::AddRemapLine("vorlando.xaldo.de:443", server.Port());
    CVorlando2xDlg window;
    CVorlando2xDlg::CommandLine commandLine;
    commandLine.connect = true;
    window.SetCommandLine(commandLine);
    PickToConnect(window, kTarifName);
    platform::clock::SetTimeScaleForTest(1.0);
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QMetaObject::invokeMethod(
            &window, [&] { ClickButton(window, CVorlando2xDlg::IDC_HANGUP); }, Qt::QueuedConnection);
    });
    ClickButton(window, CVorlando2xDlg::IDC_CONNECT);
    user.join();
    ASSERT_EQ(server.Connections(), 1);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_EQ(StatusFile(window), "OK\nVerbindung wurde getrennt.\n");
}

// "Trennen" while the download window waits ends the transfer with the
// line; the old tariffs' firewall warning would blame the wrong thing.
TEST_F(MainWindowConnectTest, AHangUpDuringTheDownloadWindowEndsItWithoutAWarning)
{
    testsupport::ScriptedHttpPeer server;
    server.SetReply("", /*holdOpen=*/true);
    const auto tarifFile = dataFolder / "tarif.dat";
    std::filesystem::last_write_time(tarifFile, std::filesystem::last_write_time(tarifFile) - std::chrono::hours(24 * 400));
    CVorlando2xDlg window;
    Connect(window);
    window.GetSettings().SetUrlTarifeUpdate(server.Url("/tarif.dat"));
    // The transfer's time-out in real seconds: at the tests' scale it is a
    // fifth of a second, which a loaded machine's hang-up can take.
    platform::clock::SetTimeScaleForTest(1.0);
    CTarifUpdate update(&window.GetActiveProvider()->GetOnlineHost());
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QMetaObject::invokeMethod(&window, [&window] { window.OnTrennen(); }, Qt::QueuedConnection);
    });
    CDlgDownload dialog(&window);
    dialog.SetTarifUpdate(&update);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.WindowProc(platform::WM_TIMER, CDlgDownload::kStartTimer, 0); });
    EXPECT_EQ(dialog.DoModal(), 101);
    user.join();
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    for (const std::string& text : BoxTexts())
        EXPECT_EQ(text.find("Firewall"), std::string::npos) << text;
}

namespace {

// The maker's server with a tariff file in which the connected provider
// costs 2.49 Ct and another 1.39 Ct.
void ServeDearerTariff(testsupport::NginxPeer& server)
{
    // The query follows a "/" ("tarif.dat/?partnerid=..."), which the
    // maker's server answers with the file.
    server.AddServerConfig("    rewrite ^(.+[^/])/$ $1 last;");
    ASSERT_TRUE(server.Start()) << server.LastError();
    server.TrustCaInPlatform();
    testsupport::WriteFile(server.Www() / "tarif.dat",
                           onlinetest::TariffFileOfSize(tarifftest::Provider(kTarifId, kTarifName, "2.49") +
                                                            tarifftest::Provider("id-20001", "Nordlicht Online", "1.39"),
                                                        40000));
}

// A download on the real clock: at the tests' scale its time-outs are a
// fifth of a second, which a loaded machine's handshake can take. The
// seconds a timer armed meanwhile (on the real clock) waits are then
// stepped over, as the tests' clock would have run them.
template <typename Download>
auto DownloadOnTheRealClock(Download download)
{
    platform::clock::SetTimeScaleForTest(1.0);
    const auto result = download();
    platform::clock::Advance(std::chrono::seconds(6));
    platform::clock::SetTimeScaleForTest(0.02);
    return result;
}

}  // namespace

// A tariff update that makes the connected provider dearer tells the user
// so once the download window has closed, in one box: the window's offer
// after the reload, not the offer of the work after the connect in the
// middle of the download.
TEST_F(MainWindowConnectTest, ADearerTariffFromAnUpdateIsOfferedOnceAfterTheDownload)
{
    RunOnAWednesdayMorning();
    testsupport::NginxPeer server(root / "web");
    ServeDearerTariff(server);
    CVorlando2xDlg window;
    Connect(window);
    window.GetSettings().SetUrlTarifeUpdate(server.Url("/tarif.dat"));
    Answer("NO\nNO\n");
    CTarifUpdate update(&window.GetActiveProvider()->GetOnlineHost());
    EXPECT_TRUE(DownloadOnTheRealClock([&] { return update.ShowDownloadDialog(); }));
    EXPECT_TRUE(BoxTexts().empty()) << ::testing::PrintToString(BoxTexts());
    EXPECT_TRUE(PumpUntil([] { return !BoxTexts().empty(); }));
    // A moment more for a second box, which must not come.
    PumpUntil([] { return false; }, 500);
    ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(BoxTexts()[0].rfind("Die Preise von Moselnetz haben sich ge\xC3\xA4ndert.\nNeuer Preis: 2,49 Ct/Min", 0), 0u)
        << BoxTexts()[0];
    EXPECT_NE(BoxTexts()[0].find("Nordlicht Online"), std::string::npos);
}

// The update that the work after a connect fetches: the tariff tip first,
// which the user reads as long as he likes, then one offer of the cheaper
// provider; the window's own offer does not come over the tip.
TEST_F(MainWindowConnectTest, TheWorkAfterAConnectAsksOnceAboutTheTariffItMadeDearer)
{
    RunOnAWednesdayMorning();
    testsupport::NginxPeer server(root / "web");
    ServeDearerTariff(server);
    CVorlando2xDlg window;
    PickToConnect(window, kTarifName);
    window.GetActiveProvider()->SetSkipPostConnectTasks(false);
    CSettings& settings = window.GetSettings();
    settings.SetUrlTarifeUpdate(server.Url("/tarif.dat"));
    // The message file was fetched today already.
    settings.SetMessageOfDay(CSystemTime::GetTodayText());
    settings.SetTarifUpdateTip("Neue Tarife");
    Answer("NO\nNO\n");
    window.GetActiveProvider()->SetDownloadDialog([&window](CTarifUpdate& update) {
        return DownloadOnTheRealClock([&] {
            CDlgDownload dialog(&window);
            dialog.SetTarifUpdate(&update);
            QTimer::singleShot(0, &dialog,
                               [&dialog] { dialog.WindowProc(platform::WM_TIMER, CDlgDownload::kStartTimer, 0); });
            return dialog.DoModal();
        });
    });
    bool tipShown = false;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->windowTitle() == "Aktuelle Tarifinformationen") {
            tipShown = true;
            modal->close();
        }
    });
    // Read for half a real second: program minutes at the tests' clock.
    reader.start(500);
    ClickButton(window, CVorlando2xDlg::IDC_CONNECT);
    reader.stop();
    EXPECT_TRUE(tipShown);
    PumpUntil([] { return false; }, 500);
    ASSERT_EQ(BoxTexts().size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(BoxTexts()[0].rfind("Es gibt einen g\xC3\xBCnstigeren Anbieter!", 0), 0u) << BoxTexts()[0];
}

// A caller's reconnect that comes while a download window waits for its
// server is obeyed once the download has ended, not under it: a hang-up and
// dial there would leave whatever runs the download on a line it did not
// dial.
TEST_F(MainWindowConnectTest, ACallersReconnectWaitsForTheDownloadWindow)
{
    testsupport::ScriptedHttpPeer server;
    server.SetReply("", /*holdOpen=*/true);
    CVorlando2xDlg window;
    Connect(window);
    window.GetSettings().SetUrlTarifeUpdate(server.Url("/tarif.dat"));
    Answer("OK\nOK\n");
    // The transfer's time-out in real seconds while the command comes: at
    // the tests' scale it is a fifth of a second, which a loaded machine can
    // take to schedule the caller, and the download would end before it.
    platform::clock::SetTimeScaleForTest(1.0);
    CTarifUpdate update(&window.GetActiveProvider()->GetOnlineHost());
    bool upAfterTheCommand = false;
    std::thread caller([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (server.Connections() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        window.SendMessage(CVorlando2xDlg::WM_REMOTE_RECONNECT, CVorlando2xDlg::kRemoteWParam,
                           CVorlando2xDlg::kRemoteLParam);
        upAfterTheCommand = window.GetActiveProvider()->GetConnectionState(-1) == 1;
        // The reconnect's pauses at the tests' scale again.
        platform::clock::SetTimeScaleForTest(0.02);
        server.Stop();
    });
    try {
        update.ShowDownloadDialog();
    } catch (const CHttpTransferException&) {
    }
    caller.join();
    EXPECT_TRUE(upAfterTheCommand);
    EXPECT_TRUE(PumpUntil([&] { return window.GetActiveProvider()->GetConnectionState(-1) == 0; }));
}

// The wizard's Cancel waits while a step runs (a search, the free line's
// download); the end of the session does not.
TEST_F(MainWindowConnectTest, TheSessionEndCancelsTheWizardWhileAStepRuns)
{
    CVorlando2xDlg window;
    Initialise(window);
    CActiveProvider* provider = window.GetActiveProvider();
    ASSERT_NE(provider, nullptr);
    CWzdSheetOption sheet(&window, provider->GetConnection(), provider->GetRasEntry());
    sheet.SetActiveProvider(provider);
    bool stayedForTheUser = false;
    QTimer::singleShot(0, &sheet, [&] {
        sheet.EnableCancel(false);
        sheet.reject();
        stayedForTheUser = sheet.isVisible();
        window.SendMessage(platform::WM_QUERYENDSESSION);
    });
    // Keeps a fault from hanging the test.
    bool rescued = false;
    QTimer::singleShot(30000, &sheet, [&] {
        rescued = true;
        sheet.done(0);
    });
    EXPECT_EQ(sheet.DoModal(), platform::IDCANCEL);
    EXPECT_FALSE(rescued);
    EXPECT_TRUE(stayedForTheUser);
    EXPECT_TRUE(window.EndedDuringInit());
}

// A caller's connect that comes while the window still starts up runs
// before the automatic connect of the start falls due; that one then finds
// the connect it was to make and leaves it alone (no second, nested dial
// with its "still a connection" box).
TEST_F(MainWindowConnectTest, AnAutomaticConnectDueDuringARemoteConnectLeavesItAlone)
{
    DialLongToTheDefaultAutomatically();
    Answer("OK\nOK\nOK\n");
    CVorlando2xDlg window;
    Initialise(window);
    window.GetActiveProvider()->SetSkipPostConnectTasks(true);

    window.SendMessage(CVorlando2xDlg::WM_REMOTE_RECONNECT, CVorlando2xDlg::kRemoteWParam,
                       CVorlando2xDlg::kRemoteLParam);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{});
    ASSERT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 1);
    EXPECT_EQ(testsupport::ReadFile(rasapi::DialedLogFile()), "Xaldo Vorlando;0193303;Standardmodem;mosel\n");
    const std::string status = StatusFile(window);
    EXPECT_EQ(status.rfind(std::string("OK\nVerbindung zu ") + kTarifName + " hergestellt.\n", 0), 0u) << status;
    window.OnTrennen();
}

// The free tariff-update offer falls due at the start as the automatic
// connect does. Inside a connect that a caller's command started meanwhile
// it waits: its dialog would otherwise open in that dial and dial the free
// account nested in it.
TEST_F(MainWindowConnectTest, TheFreeUpdateOfferWaitsForARunningConnect)
{
    DialLongToTheDefaultAutomatically();
    const auto tarifFile = dataFolder / "tarif.dat";
    std::filesystem::last_write_time(tarifFile, std::filesystem::last_write_time(tarifFile) - std::chrono::hours(24 * 400));
    Answer("OK\nOK\nOK\n");
    std::vector<std::string> offers;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QString::fromUtf8("Kostenlose Tarif-Aktualisierung")) {
                offers.push_back(top->windowTitle().toStdString());
                top->close();
            }
    });
    watch.start(5);
    CVorlando2xDlg window;
    Initialise(window);
    window.GetActiveProvider()->SetSkipPostConnectTasks(true);

    window.SendMessage(CVorlando2xDlg::WM_REMOTE_RECONNECT, CVorlando2xDlg::kRemoteWParam,
                       CVorlando2xDlg::kRemoteLParam);
    EXPECT_EQ(offers, std::vector<std::string>{});
    ASSERT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 1) << ::testing::PrintToString(BoxTexts());
    window.OnTrennen();
}
