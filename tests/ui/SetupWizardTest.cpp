// The setup wizard on a fresh machine, run by the dial controller's start-up
// check as the program runs it and answered page by page from the test: the
// RAS stand-in's devices, a check dial over the simulated network, and the
// message and tariff files from a loopback HTTPS server.
#include "tests/connection/ConnectionTestSupport.h"

#include <set>
#include <thread>
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "brindlcomm/ModemInfo.h"
#include "connection/RasEntryAdapter.h"
#include "foundation/gui/ControlId.h"
#include "platform/Clock.h"
#include "rasapi/Machine.h"
#include "rasapi/ManagerClient.h"
#include "tests/foundation/SettingsTestFixture.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/NginxPeer.h"
#include "tests/support/TestRoot.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ControllerDialogs.h"
#include "ui/WzdPage.h"
#include "ui/WzdSheetOption.h"

using ::testing::HasSubstr;

namespace {

constexpr char kFreeNumber[] = "0193900";

class SetupWizardTest : public conntest::ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        settings->SetDefaultDFUDeviceName("DEFAULT");
        testsupport::WriteFile(rasapi::DevicesFile(),
                               "isdn;ISDN-Karte;ISDN1-1\nisdn;ISDN-Karte;ISDN1-2\nvpn;WAN Miniport (PPTP);VPN1-1\n");
    }
    void TearDown() override
    {
        ConnectionTest::TearDown();
        ::unsetenv("PLATFORM_TIME_SCALE");
        platform::clock::SetTimeScaleForTest(1.0);
    }

    // A web server with the message file and a tariff file, named by the
    // configuration.
    void serveOnlineFiles()
    {
        peer = std::make_unique<testsupport::NginxPeer>(testsupport::TestRoot() / ("web-" + std::to_string(::getpid())));
        peer->AddServerConfig("    rewrite ^(.+[^/])/$ $1 last;");
        ASSERT_TRUE(peer->Start()) << peer->LastError();
        peer->TrustCaInPlatform();
        testsupport::WriteFile(peer->Www() / "msg/msg-3.2.xml",
                               onlinetest::Scrambled("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vorlando><url typ=\"tarif\">" +
                                                     peer->Url("/tarife/tarif.dat") +
                                                     "</url><date typ=\"tarif\">2026-12-01 08:15:00</date></vorlando>\n"));
        testsupport::WriteFile(peer->Www() / "tarife/tarif.dat",
                               onlinetest::TariffFileOfSize(tarifftest::Provider("id-frei", "Freinetz", "0,9"), 40000));
        // The program folder's configuration, with the server's address.
        std::filesystem::remove(programFolder / "config.dat");
        const auto plain = testsupport::TestRoot() / "plain.ini";
        testsupport::WriteFile(plain, "[RAS]\nEntryName=Xaldo Vorlando\n[URLS]\nmsgURL=" + peer->Url("/msg") + "\n");
        ASSERT_EQ(settingstest::RunMkconfig("--key-file " + settingstest::ShellQuote((programFolder / "secrets.ini").string()) +
                                            " encipher " + settingstest::ShellQuote(plain.string()) + " " +
                                            settingstest::ShellQuote((programFolder / "config.dat").string())),
                  0);
        settings = std::make_unique<CSettings>();
    }

    void makeController()
    {
        makeProvider();
        provider->SetRasEntry(&adapter);
        useModule();
        controllerDialogs = std::make_unique<ControllerDialogs>(provider.get(), nullptr);
        provider->SetDialogs(controllerDialogs.get());
    }

    static bool Until(const std::function<bool()>& done, uint32_t ms = 120000)
    {
        const uint64_t end = platform::clock::TickCount64() + ms;
        while (!done()) {
            if (platform::clock::TickCount64() > end)
                return false;
            QApplication::processEvents();
            // A real pause: on the fast clock a program-time one would spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static QAbstractButton* Button(QWidget* window, int id)
    {
        return qobject_cast<QAbstractButton*>(FindControl(window, id));
    }
    static bool Enabled(QWidget* window, int id) { return Button(window, id) && Button(window, id)->isEnabled(); }
    static bool Offered(QWidget* window, int id) { return Enabled(window, id) && Button(window, id)->isVisible(); }
    static void Press(QWidget* window, int id)
    {
        ASSERT_TRUE(Offered(window, id)) << id;
        Button(window, id)->click();
    }
    static std::string Text(QWidget* page, int id)
    {
        auto* label = qobject_cast<QLabel*>(FindControl(page, id));
        return label ? label->text().toStdString() : std::string();
    }

    RasEntryAdapter adapter;
    std::unique_ptr<ControllerDialogs> controllerDialogs;
    std::unique_ptr<testsupport::NginxPeer> peer;
};

TEST_F(SetupWizardTest, FirstStartFindsTheIsdnCardDialsFreeAndLoadsTheTariffs)
{
    // The downloads' time-outs are program time too: slow enough here that a
    // loaded machine still meets them.
    ::setenv("PLATFORM_TIME_SCALE", "0.2", 1);
    platform::clock::SetTimeScaleForTest(0.2);
    writeNetwork(std::string("[defaults]\nresult=noanswer\n[number 0]\nexact=1\nresult=busy\n[number ") + kFreeNumber +
                 "]\nfree=1\nresult=connect\n");
    serveOnlineFiles();
    makeController();
    std::vector<int> pages;
    std::string downloadText;
    bool lineUpForDownload = false;
    uitest::WhenModal([&](QWidget* dialog) {
        auto* sheet = qobject_cast<CWzdSheetOption*>(dialog);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->windowTitle().toStdString(), "Vorlando Einrichtung");
        ASSERT_TRUE(Until([&] { return sheet->GetActiveIndex() == CWzdSheetOption::kIntroPage; }));
        EXPECT_THAT(Text(sheet->GetActivePage(), 1218), HasSubstr("Willkommen"));
        Press(sheet, CWzdSheetOption::kButtonNext);
        pages.push_back(sheet->GetActiveIndex());
        // The search runs by itself: no Back, no Next, no Cancel meanwhile.
        EXPECT_TRUE(Until([&] { return !Enabled(sheet, CWzdSheetOption::kButtonCancel); }, 5000));
        ASSERT_TRUE(Until([&] {
            if (sheet->GetActiveIndex() == CWzdSheetOption::kDownloadPage && !lineUpForDownload) {
                auto listed = rasapi::ListConnections();
                lineUpForDownload = listed && listed->size() == 1;
            }
            return Offered(sheet, CWzdSheetOption::kButtonFinish);
        }));
        pages.push_back(sheet->GetActiveIndex());
        downloadText = Text(sheet->GetActivePage(), 1224);
        // Return finishes, as Finish stands where Next stood.
        QTest::keyClick(sheet, Qt::Key_Return);
        EXPECT_FALSE(sheet->isVisible());
        if (sheet->isVisible())
            Press(sheet, CWzdSheetOption::kButtonFinish);
    });
    ASSERT_TRUE(provider->Initialize());
    EXPECT_EQ(pages, (std::vector<int>{CWzdSheetOption::kSearchPage, CWzdSheetOption::kDownloadPage}));
    EXPECT_TRUE(lineUpForDownload);
    EXPECT_THAT(downloadText, HasSubstr("Die Tarifdaten wurden erfolgreich geladen"));

    // The device, its type and an empty dial string (stored as a blank,
    // read back as empty).
    EXPECT_EQ(settings->GetDefaultDFUDeviceName(), "ISDN-Karte");
    EXPECT_EQ(settings->GetDefaultDFUDeviceTyp(), "isdn");
    EXPECT_EQ(settings->GetDefaultDialString(), "");
    EXPECT_TRUE(settings->GetChannelBundlingTip());
    EXPECT_FALSE(settings->GetChannelBundling());
    EXPECT_EQ(settings->GetCurrentTarif(), "2026-12-01 08:15:00");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(settings->GetDataFolder()) / "tarif.dat"));
    // The free line is down again, and the own entry is on the card.
    auto listed = rasapi::ListConnections();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_THAT(runTool({"rasphone", "entries"}), HasSubstr("Xaldo Vorlando;;0;isdn;ISDN-Karte"));
    // The free account was dialed through the card, the VPN never.
    const std::string dialed = testsupport::ReadFile(rasapi::DialedLogFile());
    EXPECT_THAT(dialed, HasSubstr(std::string(";") + kFreeNumber + ";ISDN-Karte;"));
    EXPECT_THAT(dialed, ::testing::Not(HasSubstr("PPTP")));
}

TEST_F(SetupWizardTest, NoUsableDeviceLeadsThroughDevicePrefixAndNoModemPages)
{
    // The card's device check fails outright; the free account never answers.
    writeNetwork("[defaults]\nresult=noanswer\n[number 0]\nexact=1\nresult=610\n");
    makeController();
    std::vector<int> pages;
    std::string searchText;
    std::string prefixTried;
    uitest::WhenModal([&](QWidget* dialog) {
        auto* sheet = qobject_cast<CWzdSheetOption*>(dialog);
        ASSERT_NE(sheet, nullptr);
        Press(sheet, CWzdSheetOption::kButtonNext);
        auto settle = [&](int index) {
            EXPECT_TRUE(Until([&] {
                return sheet->GetActiveIndex() == index && Offered(sheet, CWzdSheetOption::kButtonNext);
            })) << "page " << index;
            pages.push_back(sheet->GetActiveIndex());
        };
        // Twice nothing found, then the user picks the device.
        settle(CWzdSheetOption::kSearchPage);
        Press(sheet, CWzdSheetOption::kButtonNext);
        settle(CWzdSheetOption::kSearchPage);
        searchText = Text(sheet->GetActivePage(), 1224);
        Press(sheet, CWzdSheetOption::kButtonNext);
        settle(CWzdSheetOption::kDevicePage);
        Press(sheet, CWzdSheetOption::kButtonNext);
        settle(CWzdSheetOption::kPrefixPage);
        Press(sheet, CWzdSheetOption::kButtonNext);
        settle(CWzdSheetOption::kNoModemPage);
        prefixTried = testsupport::ReadFile(rasapi::DialedLogFile());
        Press(sheet, CWzdSheetOption::kButtonNext);
        EXPECT_TRUE(Until([&] { return sheet->GetActiveIndex() == CWzdSheetOption::kDownloadFailedPage; }));
        Press(sheet, CWzdSheetOption::kButtonFinish);
    });
    ASSERT_TRUE(provider->Initialize());
    EXPECT_EQ(pages, (std::vector<int>{1, 1, 2, 3, 4}));
    EXPECT_THAT(searchText, HasSubstr("wiederholt kein Modem erkannt"));
    // The device page dialed the free account twice, the prefix page once
    // more with the carrier in front.
    EXPECT_THAT(prefixTried, HasSubstr(std::string(";") + kFreeNumber + ";ISDN-Karte;"));
    EXPECT_THAT(prefixTried, HasSubstr(std::string(";01033") + kFreeNumber + ";ISDN-Karte;"));
    EXPECT_EQ(settings->GetDefaultDFUDeviceName(), "ISDN-Karte");
}

TEST_F(SetupWizardTest, ACancelAfterTheCheckDialPutsTheModemsInitStringBack)
{
    // Only a modem that waits for the dial tone; the free account answers
    // when dialled with the outside-line digit and the carrier in front.
    testsupport::WriteFile(rasapi::DevicesFile(), "modem;Standardmodem;COM1\n");
    testsupport::WriteFile(testsupport::PlatformRoot() / "comm" / "modems", "Standardmodem;COM1;57600;0x100;AT&F\n");
    writeNetwork(std::string("[defaults]\nresult=noanswer\n[number 0]\nexact=1\nresult=610\n[number 001033") +
                 kFreeNumber + "]\nfree=1\nresult=connect\n");
    makeController();
    std::string initDuringDownload;
    std::string dialed;
    uitest::WhenModal([&](QWidget* dialog) {
        auto* sheet = qobject_cast<CWzdSheetOption*>(dialog);
        ASSERT_NE(sheet, nullptr);
        Press(sheet, CWzdSheetOption::kButtonNext);
        for (int index : {CWzdSheetOption::kSearchPage, CWzdSheetOption::kSearchPage, CWzdSheetOption::kDevicePage}) {
            ASSERT_TRUE(Until([&] {
                return sheet->GetActiveIndex() == index && Offered(sheet, CWzdSheetOption::kButtonNext);
            })) << index;
            Press(sheet, CWzdSheetOption::kButtonNext);
        }
        ASSERT_TRUE(Until([&] {
            return sheet->GetActiveIndex() == CWzdSheetOption::kPrefixPage && Offered(sheet, CWzdSheetOption::kButtonNext);
        }));
        qobject_cast<QLineEdit*>(FindControl(sheet->GetActivePage(), 1226))->setText("0");
        Press(sheet, CWzdSheetOption::kButtonNext);
        ASSERT_TRUE(Until([&] {
            return sheet->GetActiveIndex() == CWzdSheetOption::kDownloadPage && Offered(sheet, CWzdSheetOption::kButtonFinish);
        }));
        CModemInfo info;
        char text[64];
        info.GetModemUserInit("Standardmodem", text, sizeof text);
        initDuringDownload = text;
        dialed = testsupport::ReadFile(rasapi::DialedLogFile());
        Press(sheet, CWzdSheetOption::kButtonCancel);
    });
    EXPECT_FALSE(provider->Initialize());
    EXPECT_EQ(initDuringDownload, "AT&FX3");
    // The changed dial string was dialled as typed, then with the carrier.
    EXPECT_THAT(dialed, HasSubstr(std::string(";0") + kFreeNumber + ";Standardmodem;"));
    EXPECT_THAT(dialed, HasSubstr(std::string(";001033") + kFreeNumber + ";Standardmodem;"));
    CModemInfo info;
    char text[64];
    info.GetModemUserInit("Standardmodem", text, sizeof text);
    EXPECT_STREQ(text, "AT&F");
    auto listed = rasapi::ListConnections();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
}

// The manual page dials the free account once: while that dial runs, Next,
// Cancel and the way back to the search are not offered.
TEST_F(SetupWizardTest, TheManualPageDialsOnceUntilTheDialHasEnded)
{
    writeNetwork(std::string("[defaults]\nresult=noanswer\n[number ") + kFreeNumber + "]\nfree=1\nresult=connect\n");
    makeController();
    bool blockedWhileDialing = false;
    uitest::WhenModal([&](QWidget* dialog) {
        auto* sheet = qobject_cast<CWzdSheetOption*>(dialog);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(Until([&] { return sheet->GetActiveIndex() == CWzdSheetOption::kIntroPage; }));
        Press(sheet->GetActivePage(), 1235);
        ASSERT_EQ(sheet->GetActiveIndex(), CWzdSheetOption::kManualPage);
        // A letter the dialing library would refuse at every later connect
        // does not get into the dial string (the wait for the dial tone does).
        auto* dialString = qobject_cast<QLineEdit*>(FindControl(sheet->GetActivePage(), 1226));
        ASSERT_NE(dialString, nullptr);
        // Nor does more than the library takes.
        QTest::keyClicks(dialString, "01234567891");
        EXPECT_EQ(dialString->text().toStdString(), "0123456789");
        dialString->clear();
        QTest::keyClicks(dialString, "OW");
        EXPECT_EQ(dialString->text().toStdString(), "W");
        Press(sheet, CWzdSheetOption::kButtonNext);
        blockedWhileDialing = !Offered(sheet, CWzdSheetOption::kButtonNext) &&
                              !Enabled(sheet, CWzdSheetOption::kButtonCancel) && !Enabled(sheet->GetActivePage(), 1236);
        if (Offered(sheet, CWzdSheetOption::kButtonNext))
            Button(sheet, CWzdSheetOption::kButtonNext)->click();  // an impatient second press
        ASSERT_TRUE(Until([&] {
            return sheet->GetActiveIndex() == CWzdSheetOption::kDownloadPage && Offered(sheet, CWzdSheetOption::kButtonFinish);
        }));
        Press(sheet, CWzdSheetOption::kButtonFinish);
    });
    provider->Initialize();
    EXPECT_TRUE(blockedWhileDialing);
    const std::string dialed = testsupport::ReadFile(rasapi::DialedLogFile());
    EXPECT_EQ(std::count(dialed.begin(), dialed.end(), '\n'), 1) << dialed;
    EXPECT_THAT(dialed, HasSubstr(std::string(";W") + kFreeNumber + ";"));
    EXPECT_EQ(settings->GetDefaultDialString(), "W");
}

// A check dial that cannot start yet (the RAS manager does not answer) is
// tried again on its page; the page moves on only when it gives the device
// up, and then by one page, leaving the next page to the user.
TEST_F(SetupWizardTest, ACheckDialThatCannotStartIsRetriedOnItsOwnPage)
{
    ::setenv("PLATFORM_TIME_SCALE", "0.05", 1);
    platform::clock::SetTimeScaleForTest(0.05);
    writeNetwork(std::string("[defaults]\nresult=noanswer\n[number ") + kFreeNumber + "]\nfree=1\nresult=connect\n");
    makeController();
    // The pages shown after Next on the page until done, and, with settle,
    // for a while after: long enough for anything the page left running.
    auto visits = [&](CWzdSheetOption& sheet, const std::function<bool()>& done, bool settle) {
        const int from = sheet.GetActiveIndex();
        Press(&sheet, CWzdSheetOption::kButtonNext);
        std::set<int> seen;
        EXPECT_TRUE(Until([&] {
            seen.insert(sheet.GetActiveIndex());
            return done();
        }));
        const uint64_t end = platform::clock::TickCount64() + (settle ? 40000 : 0);
        Until([&] {
            seen.insert(sheet.GetActiveIndex());
            return platform::clock::TickCount64() > end;
        });
        seen.erase(from);
        return seen;
    };

    {
        // The manager comes back during the retries: the device page's own
        // dial connects, the prefix page is never shown.
        CWzdSheetOption sheet(nullptr, provider->GetConnection(), &adapter);
        sheet.SetActiveProvider(provider.get());
        sheet.show();
        testsupport::WriteFile(rasapi::FaultsFile(), "managerdown\n");
        sheet.SetActivePage(CWzdSheetOption::kDevicePage);
        bool busyAfterNext = false;
        const std::set<int> seen = visits(
            sheet,
            [&] {
                if (!busyAfterNext) {
                    busyAfterNext = !Enabled(&sheet, CWzdSheetOption::kButtonCancel);
                    std::filesystem::remove(rasapi::FaultsFile());
                }
                if (sheet.GetActiveIndex() != CWzdSheetOption::kDownloadPage)
                    return false;
                sheet.GetPage(CWzdSheetOption::kDownloadPage)->OnCancel();
                return true;
            },
            false);
        EXPECT_TRUE(busyAfterNext);
        EXPECT_EQ(seen, (std::set<int>{CWzdSheetOption::kDownloadPage}));
        sheet.CancelAtEnd();
    }
    {
        // It never comes back: each page gives up after its retries and
        // leads on to the next one, which waits for the user.
        CWzdSheetOption sheet(nullptr, provider->GetConnection(), &adapter);
        sheet.SetActiveProvider(provider.get());
        sheet.show();
        testsupport::WriteFile(rasapi::FaultsFile(), "managerdown\n");
        sheet.SetActivePage(CWzdSheetOption::kDevicePage);
        auto leftAndWaiting = [&](int page) {
            return [&sheet, page] {
                return sheet.GetActiveIndex() != page && Offered(&sheet, CWzdSheetOption::kButtonNext);
            };
        };
        EXPECT_EQ(visits(sheet, leftAndWaiting(CWzdSheetOption::kDevicePage), true),
                  (std::set<int>{CWzdSheetOption::kPrefixPage}));
        ASSERT_EQ(sheet.GetActiveIndex(), CWzdSheetOption::kPrefixPage);
        // The keys go to the page's field, or to Next on a page without one.
        EXPECT_EQ(sheet.focusWidget(), FindControl(sheet.GetActivePage(), 1226));
        EXPECT_EQ(visits(sheet, leftAndWaiting(CWzdSheetOption::kPrefixPage), true),
                  (std::set<int>{CWzdSheetOption::kNoModemPage}));
        EXPECT_EQ(sheet.GetActiveIndex(), CWzdSheetOption::kNoModemPage);
        EXPECT_EQ(sheet.focusWidget(), Button(&sheet, CWzdSheetOption::kButtonNext));
        sheet.CancelAtEnd();
    }
}

TEST_F(SetupWizardTest, CancellingTheWizardClosesTheProgramAndStoresNothing)
{
    writeNetwork("[defaults]\nresult=noanswer\n");
    settings->SetPOP3Postfach("jemand");
    makeController();
    uitest::WhenModal([&](QWidget* dialog) { Press(dialog, CWzdSheetOption::kButtonCancel); });
    EXPECT_FALSE(provider->Initialize());
    EXPECT_EQ(settings->GetDefaultDFUDeviceName(), "DEFAULT");
    EXPECT_EQ(settings->GetPOP3Postfach(), "jemand");
}

TEST_F(SetupWizardTest, TheDialStringDecidesTheStoredDeviceType)
{
    makeController();
    // The icon comes from the program folder, wherever the program started.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(testsupport::TestRoot());
    CWzdSheetOption sheet(nullptr, provider->GetConnection(), &adapter);
    std::filesystem::current_path(here);
    EXPECT_TRUE(sheet.HasIcon());
    sheet.SetActiveProvider(provider.get());
    struct Case {
        const char* dialString;
        const char* type;
        const char* storedDialString;
        const char* storedType;
    };
    for (const Case& c : {Case{"0i", "modem", "0i", "isdn"}, Case{"0im", "isdn", "0im", "modem"},
                          Case{"", "", "", ""}, Case{"9", "isdn", "9", "isdn"}}) {
        sheet.SetDevice("ISDN-Karte", c.type);
        sheet.SetDialString(c.dialString);
        sheet.StoreSettings();
        EXPECT_EQ(settings->GetDefaultDialString(), c.storedDialString) << c.dialString;
        EXPECT_EQ(settings->GetDefaultDFUDeviceTyp(), c.storedType) << c.dialString;
    }
    // An empty device name is stored, not left as "no device chosen yet".
    sheet.SetDevice("", "modem");
    sheet.StoreSettings();
    EXPECT_EQ(settings->GetDefaultDFUDeviceName(), "");
}

// After a failed download the device and dial string can still be changed;
// Finish stores what the modem dialog gave.
TEST_F(SetupWizardTest, TheDownloadFailedPageChangesTheDeviceInTheModemDialog)
{
    makeController();
    CWzdSheetOption sheet(nullptr, provider->GetConnection(), &adapter);
    sheet.SetActiveProvider(provider.get());
    sheet.SetDevice("DEFAULT", "modem");
    sheet.SetDialString("");
    sheet.SetActivePage(CWzdSheetOption::kDownloadFailedPage);
    CWzdPage* page = sheet.GetPage(CWzdSheetOption::kDownloadFailedPage);
    std::vector<std::string> devices;
    uitest::WhenModal([&](QWidget* dialog) {
        auto* combo = qobject_cast<QComboBox*>(FindControl(dialog, 5536));
        ASSERT_NE(combo, nullptr);
        for (int i = 0; i < combo->count(); ++i)
            devices.push_back(combo->itemText(i).toStdString());
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        qobject_cast<QLineEdit*>(FindControl(dialog, 1226))->setText("0w");
        Press(dialog, platform::IDOK);
    });
    ASSERT_TRUE(Enabled(page, 1228));
    Button(page, 1228)->click();
    // Tunnel devices are no line for the dialer.
    EXPECT_EQ(devices, (std::vector<std::string>{"ISDN-Karte", "ISDN-Karte"}));
    ASSERT_TRUE(page->OnWizardFinish());
    EXPECT_EQ(settings->GetDefaultDFUDeviceName(), "ISDN-Karte");
    EXPECT_EQ(settings->GetDefaultDFUDeviceTyp(), "isdn");
    EXPECT_EQ(settings->GetDefaultDialString(), "0w");
}

}  // namespace
