// The provider test's windows on the main window: the ranking, the options
// page that opens it, and the quick test with its question.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>

#include "connection/ActiveProvider.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "online/ProviderCheck.h"
#include "platform/Clock.h"
#include "platform/WindowFinder.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/NginxPeer.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/Vorlando2xDlgTestSupport.h"
#include "ui/DlgAusgabeProviderTest.h"
#include "ui/DlgTesten.h"
#include "ui/PshSheet.h"
#include "ui/SortListCtrl.h"

namespace {

using mainwndtest::PumpUntil;
using mainwndtest::RecordingDlg;

void Click(QWidget* window, int controlId)
{
    auto* button = qobject_cast<QAbstractButton*>(FindControl(window, controlId));
    ASSERT_NE(button, nullptr) << controlId;
    ASSERT_TRUE(button->isEnabled()) << controlId;
    button->click();
}

std::vector<std::vector<std::string>> Rows(const CDlgAusgabeProviderTest& ranking)
{
    std::vector<std::vector<std::string>> rows;
    QTreeWidget* list = ranking.List();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        std::vector<std::string> row;
        for (int column = 0; column < 3; ++column)
            row.push_back(list->topLevelItem(i)->text(column).toStdString());
        rows.push_back(row);
    }
    return rows;
}

// The column is wide enough for every text in it: nothing is cut with "...".
bool Fits(const CDlgAusgabeProviderTest& ranking, int column)
{
    QTreeWidget* list = ranking.List();
    return list->columnWidth(column) >= static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column);
}

std::string CurrentName(const CDlgAusgabeProviderTest& ranking)
{
    QTreeWidgetItem* item = ranking.List()->currentItem();
    return item ? item->text(1).toStdString() : std::string();
}

class ProviderTestWindowsTest : public mainwndtest::MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        uitest::RecordShellLaunches();
    }

    void WriteMeasurements(const std::vector<CProviderCheckData>& records)
    {
        ASSERT_TRUE(providercheck::Save(dataFolder, records));
    }

    static void SelectProvider(CVorlando2xDlg& window, const std::string& name)
    {
        CSortListCtrl* list = window.GetProviderList();
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (list->GetItemText(row, 3) == name) {
                list->SelectItem(row, true);
                return;
            }
        }
        ADD_FAILURE() << name << " is not listed";
    }
    static std::string SelectedName(CVorlando2xDlg& window)
    {
        CSortListCtrl* list = window.GetProviderList();
        return list->GetItemText(list->GetSelectedItem(), 3);
    }
};

const COleDateTime kMeasured(2026, 12, 20, 18, 5, 0);

COleDateTime NullDate()
{
    COleDateTime date;
    date.SetStatus(COleDateTime::null);
    return date;
}

}  // namespace

// Ties share a rank and the next one gets its place; a speed out of range
// reads "Fehler" but keeps its place; a provider the tariff file lost is
// not listed; the first one is shown while no line is up.
TEST_F(ProviderTestWindowsTest, TheRankingListsTheMeasurementsFastestFirst)
{
    WriteMeasurements({{"id-20002", "18,311", kMeasured},
                       {"id-20004", "5,000", kMeasured},
                       {"id-20001", "5,000", NullDate()},
                       {"id-99999", "4,500", kMeasured},
                       {"id-20003", "3,250", kMeasured},
                       {"id-20005", "0,000", kMeasured}});
    CSettings().SetProviderCheck(1);
    RecordingDlg window;
    Initialise(window);
    EXPECT_EQ(window.ControlText(CVorlando2xDlg::IDC_PROVIDERTEST), "A&nzeigen");
    Click(&window, CVorlando2xDlg::IDC_PROVIDERTEST);
    CDlgAusgabeProviderTest* ranking = window.GetProviderTestWindow();
    ASSERT_NE(ranking, nullptr);
    EXPECT_TRUE(ranking->isVisible());
    const std::vector<std::vector<std::string>> expected = {
        {"__", " 1. Spreewelle", "Fehler"},    {"FA", " 2. Kranich Surf", "5,000"},
        {"__", " 2. Nordlicht Online", "5,000"}, {"__", " 4. Moselnetz", "3,250"},
        {"__", " 5. Alpenfunk", "Fehler"},
    };
    EXPECT_EQ(Rows(*ranking), expected);
    EXPECT_EQ(ranking->List()->topLevelItem(0)->text(3).toStdString(), "20.12.2026 18:05");
    EXPECT_EQ(ranking->List()->topLevelItem(2)->text(3).toStdString(), "");
    EXPECT_EQ(CurrentName(*ranking), " 1. Spreewelle");
    for (int column : {0, 2, 3})
        EXPECT_TRUE(Fits(*ranking, column)) << column;
    // Nothing was written back: the lost provider stays in the file.
    EXPECT_EQ(providercheck::Load(dataFolder).size(), 6u);

    // A measurement just made is the one shown.
    window.GetActiveProvider()->GetOnlineHost().ShowProviderTestResult("id-20003");
    ASSERT_NE(window.GetProviderTestWindow(), nullptr);
    EXPECT_EQ(CurrentName(*window.GetProviderTestWindow()), " 4. Moselnetz");
}

TEST_F(ProviderTestWindowsTest, TheRankingWithoutMeasurementsSaysSo)
{
    CSettings().SetProviderCheck(2);
    CVorlando2xDlg window;
    Initialise(window);
    Click(&window, CVorlando2xDlg::IDC_PROVIDERTEST);
    ASSERT_NE(window.GetProviderTestWindow(), nullptr);
    const std::vector<std::vector<std::string>> expected = {{"", providercheck::kNoInformation, ""}};
    EXPECT_EQ(Rows(*window.GetProviderTestWindow()), expected);
    EXPECT_TRUE(Fits(*window.GetProviderTestWindow(), 1));
}

// The window keeps its least size, comes back where it was left, and OK
// tells the main window, which deletes it; a second press replaces the
// first window.
TEST_F(ProviderTestWindowsTest, TheRankingKeepsItsPlaceAndGoesOnOk)
{
    CSettings().SetProviderCheck(1);
    RecordingDlg window;
    Initialise(window);
    Click(&window, CVorlando2xDlg::IDC_PROVIDERTEST);
    QPointer<CDlgAusgabeProviderTest> first = window.GetProviderTestWindow();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->size(), QSize(CDlgAusgabeProviderTest::kMinWidth, CDlgAusgabeProviderTest::kMinHeight));
    first->resize(200, 100);
    EXPECT_GE(first->width(), CDlgAusgabeProviderTest::kMinWidth);
    EXPECT_GE(first->height(), CDlgAusgabeProviderTest::kMinHeight);

    Click(&window, CVorlando2xDlg::IDC_PROVIDERTEST);
    EXPECT_TRUE(first.isNull());
    QPointer<CDlgAusgabeProviderTest> second = window.GetProviderTestWindow();
    ASSERT_FALSE(second.isNull());
    second->setGeometry(40, 30, 500, 420);
    const int columns = second->List()->columnWidth(1);
    EXPECT_GT(columns, second->List()->columnWidth(3));
    Click(second, platform::IDOK);
    EXPECT_FALSE(second->isVisible());
    ASSERT_TRUE(PumpUntil([&] { return second.isNull(); }));
    EXPECT_EQ(window.GetProviderTestWindow(), nullptr);
    bool posted = false;
    for (const auto& message : window.messages)
        posted |= message.msg == CVorlando2xDlg::WM_PROVIDERTEST_CLOSED && message.wParam == 1;
    EXPECT_TRUE(posted);
    SettingsRect stored;
    CSettings().GetProviderGroesse(stored);
    EXPECT_EQ(stored, (SettingsRect{40, 30, 540, 450}));

    Click(&window, CVorlando2xDlg::IDC_PROVIDERTEST);
    ASSERT_NE(window.GetProviderTestWindow(), nullptr);
    EXPECT_EQ(window.GetProviderTestWindow()->geometry(), QRect(40, 30, 500, 420));
    // A late message of the window that went leaves the new one alone.
    window.SendMessage(CVorlando2xDlg::WM_PROVIDERTEST_CLOSED, 1, 0);
    EXPECT_NE(window.GetProviderTestWindow(), nullptr);
    Click(window.GetProviderTestWindow(), CDlgAusgabeProviderTest::IDC_HELP);
    EXPECT_NE(uitest::ShellLaunches().back().find("VorlandoHilfe/3100.html"), std::string::npos);
}

TEST_F(ProviderTestWindowsTest, TheOptionsPageShowsTheRankingOnlyWhileTheTestIsOn)
{
    CVorlando2xDlg window;
    Initialise(window);
    bool disabledAtFirst = false;
    uitest::WhenModal([&](QWidget* modal) {
        auto* sheet = dynamic_cast<CPsh_Sheet*>(modal);
        ASSERT_NE(sheet, nullptr);
        CDlgProvidercheck& page = sheet->ProviderCheckPage();
        ASSERT_EQ(sheet->Tabs()->currentWidget(), &page);
        QWidget* show = FindControl(&page, CDlgProvidercheck::IDC_SHOW);
        disabledAtFirst = !show->isEnabled();
        qobject_cast<QCheckBox*>(FindControl(&page, CDlgProvidercheck::IDC_ACTIVE))->setChecked(true);
        Click(&page, CDlgProvidercheck::IDC_SHOW);
        ASSERT_NE(window.GetProviderTestWindow(), nullptr);
        EXPECT_TRUE(window.GetProviderTestWindow()->isVisible());
        qobject_cast<QCheckBox*>(FindControl(&page, CDlgProvidercheck::IDC_ACTIVE))->setChecked(false);
        EXPECT_FALSE(show->isEnabled());
    });
    // The test is off: the button opens the page.
    Click(&window, CVorlando2xDlg::IDC_PROVIDERTEST);
    EXPECT_TRUE(disabledAtFirst);
    EXPECT_NE(window.GetProviderTestWindow(), nullptr);
}

// The question of the quick test: cancelled, it leaves the setting and
// dials nothing.
TEST_F(ProviderTestWindowsTest, TheQuickTestAsksFirstAndCancelDialsNothing)
{
    CSettings().SetShowQuickTestInfo(true);
    CVorlando2xDlg window;
    Initialise(window);
    SelectProvider(window, "Moselnetz");
    ASSERT_TRUE(window.Control(CVorlando2xDlg::IDC_QUICKTEST)->isEnabled());
    bool asked = false;
    uitest::WhenModal([&](QWidget* modal) { asked = dynamic_cast<CDlgTesten*>(modal) != nullptr; });
    Click(&window, CVorlando2xDlg::IDC_QUICKTEST);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(CSettings().GetShowQuickTestInfo());
    EXPECT_EQ(testsupport::ReadFile(rasapi::DialedLogFile()), "");
    EXPECT_EQ(SelectedName(window), "Moselnetz");
}

class QuickTestTest : public ProviderTestWindowsTest {
protected:
    void SetUp() override
    {
        ProviderTestWindowsTest::SetUp();
        // The download's time-outs are program time, and the web server
        // answers in real time: on a fast clock a loaded machine took longer
        // than they gave it. The clock runs as the real one, and the line's
        // steps take no time, so the dial waits for nothing.
        ::unsetenv("PLATFORM_TIME_SCALE");
        platform::clock::SetTimeScaleForTest(1.0);
        std::string network = testsupport::ReadFile(rasapi::NetworkFile());
        for (const char* step : {"delay=", "delay.2=", "portopen=", "hangup="}) {
            const size_t at = network.find(std::string("\n") + step);
            ASSERT_NE(at, std::string::npos) << step;
            network.replace(at, network.find('\n', at + 1) - at, std::string("\n") + step + "0");
        }
        testsupport::WriteFile(rasapi::NetworkFile(), network);
        peer = std::make_unique<testsupport::NginxPeer>(root / "web");
        peer->AddServerConfig("    rewrite ^(.+[^/])/$ $1 last;");
        ASSERT_TRUE(peer->Start()) << peer->LastError();
        peer->TrustCaInPlatform();
        // The program's own providers, large enough to count as a tariff file.
        const std::string sample = testsupport::ReadFile(std::filesystem::path(SOURCE_DIR) / "resources/tarif.xml");
        const size_t first = sample.find("<Provider id=");
        const size_t end = sample.find("</Providerliste>");
        testsupport::WriteFile(peer->Www() / "tarife/tarif.dat",
                               onlinetest::TariffFileOfSize(sample.substr(first, end - first), 40000));
        CSettings().SetShowQuickTestInfo(false);
        Answer("OK\nOK\nOK\nOK\n");
    }
    void TearDown() override
    {
        peer.reset();
        ProviderTestWindowsTest::TearDown();
    }

    // The tariff address comes with the message file: the window's own.
    void Start(CVorlando2xDlg& window)
    {
        Initialise(window);
        window.GetSettings().SetUrlTarifeUpdate(peer->Url("/tarife/tarif.dat"));
        SelectProvider(window, "Moselnetz");
    }

    std::unique_ptr<testsupport::NginxPeer> peer;
};

// Asked once more, with "not again" ticked: the test runs, and the
// question is off from now on.
TEST_F(QuickTestTest, MeasuresTheSelectedProviderOnATemporaryLineAndHangsUp)
{
    CSettings().SetShowQuickTestInfo(true);
    CVorlando2xDlg window;
    Start(window);
    bool asked = false;
    uitest::WhenModal([&](QWidget* modal) {
        asked = dynamic_cast<CDlgTesten*>(modal) != nullptr;
        if (!asked)
            return;
        qobject_cast<QCheckBox*>(FindControl(modal, CDlgTesten::IDC_DONT_ASK))->setChecked(true);
        Click(modal, platform::IDOK);
    });
    Click(&window, CVorlando2xDlg::IDC_QUICKTEST);
    EXPECT_TRUE(asked);
    EXPECT_NE(peer->AccessLog().find("/tarife/tarif.dat"), std::string::npos);
    const auto records = providercheck::Load(dataFolder);
    ASSERT_EQ(records.size(), 1u) << ::testing::PrintToString(BoxTexts());
    EXPECT_EQ(records[0].m_providerId, "id-20003");
    ASSERT_NE(window.GetProviderTestWindow(), nullptr);
    EXPECT_EQ(window.GetProviderTestWindow()->GetHighlightedId(), "id-20003");
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_FALSE(window.GetActiveProvider()->IsTemporaryConnection());
    EXPECT_EQ(SelectedName(window), "Moselnetz");
    EXPECT_FALSE(CSettings().GetShowQuickTestInfo());
    // The test's progress in the title is over: a second start finds the
    // window by the program's title again.
    const std::string title = window.GetSettings().GetConfig().GetAppTitle();
    EXPECT_EQ(platform::FindWindow(nullptr, title.c_str()), window.GetSafeHwnd());
}

TEST_F(QuickTestTest, AFailedConnectRunsNoTestButStillEndsTheQuickTest)
{
    std::string network = testsupport::ReadFile(rasapi::NetworkFile());
    network.replace(network.find("[number 0193303]"), 16, "[number 0193303]\nresult=busy");
    testsupport::WriteFile(rasapi::NetworkFile(), network);
    CSettings().SetMaxDialAttempts(1);
    CVorlando2xDlg window;
    Start(window);
    Click(&window, CVorlando2xDlg::IDC_QUICKTEST);
    EXPECT_NE(testsupport::ReadFile(rasapi::DialedLogFile()).find("0193303"), std::string::npos);
    EXPECT_EQ(peer->AccessLog().find("/tarife/tarif.dat"), std::string::npos);
    EXPECT_TRUE(providercheck::Load(dataFolder).empty());
    EXPECT_EQ(window.GetProviderTestWindow(), nullptr);
    EXPECT_EQ(window.GetActiveProvider()->GetConnectionState(-1), 0);
    EXPECT_FALSE(window.GetActiveProvider()->IsTemporaryConnection());
    EXPECT_EQ(SelectedName(window), "Moselnetz");
    EXPECT_TRUE(window.Control(CVorlando2xDlg::IDC_CONNECT)->isEnabled());
}

TEST_F(QuickTestTest, ATransferErrorStillHangsUpAndSelectsTheProviderAgain)
{
    CVorlando2xDlg window;
    Start(window);
    // Nobody listens there: the test download fails with a transfer error.
    window.GetSettings().SetUrlTarifeUpdate("https://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) +
                                            "/tarife/tarif.dat");
    Click(&window, CVorlando2xDlg::IDC_QUICKTEST);
    EXPECT_NE(testsupport::ReadFile(rasapi::DialedLogFile()).find("0193303"), std::string::npos);
    EXPECT_TRUE(providercheck::Load(dataFolder).empty());
    EXPECT_EQ(window.GetProviderTestWindow(), nullptr);
    auto listed = rasapi::ListConnections();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_FALSE(window.GetActiveProvider()->IsTemporaryConnection());
    EXPECT_EQ(SelectedName(window), "Moselnetz");
}
