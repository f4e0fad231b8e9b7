/*
 * Checks where a tray balloon points, what a click on it sends to the main window, and when no
 * balloon may appear. A test sets the icon rectangle or tray area on the fake host, builds the
 * tray object, and then finds the balloon among the application's top-level widgets. The position
 * finder answers 1 for a located icon, 0 for a substitute point and -1 before it knows its icon.
 * The clock is pinned during the fixture's tests, so a stored screen scan ages by explicit steps.
 * The last test runs the program's own self-checks and reads their printed result.
 */
#include "ui/TrayBalloonHelp.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include "foundation/Vorlando2xApp.h"
#include "platform/Clock.h"
#include "tests/support/TestRoot.h"
#include "tests/ui/FakeTrayHost.h"
#include "ui/BalloonHelp.h"
#include "ui/SystemTray.h"
#include "ui/TrayBalloonHelpTest.h"
#include "ui/TrayIconPosition.h"
#include "ui/TrayMainWindow.h"

namespace {

using namespace std::chrono_literals;
using Message = std::pair<platform::UINT, platform::WPARAM>;

QRect WorkArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

std::vector<CBalloonHelp*> Balloons()
{
    // A balloon that reports itself destroyed can still be a top-level widget, so it is left out
    // of the count.
    std::vector<CBalloonHelp*> balloons;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* balloon = qobject_cast<CBalloonHelp*>(window); balloon && !balloon->IsDestroyed())
            balloons.push_back(balloon);
    return balloons;
}

// The layout's tail points are relative to the window, so the window's top left corner is added to
// get the screen point the tail touches.
QPoint AnchorOf(const CBalloonHelp& balloon) { return balloon.geometry().topLeft() + balloon.GetLayout().tail[1]; }

// A white picture of area with a black block (in area coordinates).
QImage PictureWithBlock(const QRect& area, const QRect& block)
{
    QImage picture(area.size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    // QRect's bottom and right are inclusive, hence <=. The colour 3, 3, 3 is deliberately not
    // pure black: it is the lightest grey these tests expect the scan to accept.
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x)
            picture.setPixel(x, y, qRgb(3, 3, 3));
    return picture;
}

// Samples one pixel near the centre of the 16 x 16 picture, and only exact opaque black passes.
bool IsBlackIcon(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixel(8, 8) == qRgb(0, 0, 0); }

class TrayBalloonTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        platform::clock::Pin(platform::clock::Now());
    }
    void TearDown() override
    {
        // The tray object goes before the balloons are deleted. The loop below also removes
        // balloons that Balloons() would skip, so none reaches the next test.
        m_tray.reset();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qobject_cast<CBalloonHelp*>(window))
                delete window;
        platform::clock::Unpin();
    }
    void CreateTray()
    {
        // On a repeated call the new tray object is constructed before the old one is destroyed,
        // and Create runs after both.
        m_tray = std::make_unique<CSystemTray>();
        ASSERT_TRUE(m_tray->Create(&m_window, nullptr, 0x40A, "", m_trayIcon, 172));
    }

    uitest::FakeTrayHost m_host;
    uitest::FakeMainWindow m_window;
    QIcon m_trayIcon = uitest::ColourIcon(Qt::blue);
    // Declared last, so it is destroyed before the host, window and icon it was set up with.
    std::unique_ptr<CSystemTray> m_tray;
};

TEST_F(TrayBalloonTest, BalloonPointsAtTheIconWhereTheDesktopShowsIt)
{
    m_host.iconGeometry = QRect(700, 560, 22, 22);
    CreateTray();
    QPoint point;
    // The expected point lies 4 right of and 6 below the icon's top left corner: 700 + 4 and 560 +
    // 6.
    EXPECT_EQ(m_tray->GetTrayBalloon().GetPositionFinder().GetTrayIconPosition(point, 0), 1);
    EXPECT_EQ(point, QPoint(704, 566));

    ASSERT_TRUE(m_tray->ShowBalloon("Neuer Tarif", "Jetzt günstiger surfen.", ""));
    const std::vector<CBalloonHelp*> balloons = Balloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(AnchorOf(*balloons[0]), QPoint(704, 566));
    // All three bits of the mask (0x1000, 0x800 and 0x400) must be set, not just one of them.
    EXPECT_EQ(balloons[0]->GetOptions() & 0x1C00, 0x1C00);

    // A click into it asks the main window to come back.
    QTest::mouseClick(balloons[0], Qt::LeftButton, {}, balloons[0]->GetLayout().client.topLeft() + QPoint(1, 1));
    EXPECT_EQ(m_window.messages, std::vector<Message>{Message(0x4C9, 1242)});
}

TEST_F(TrayBalloonTest, WithoutIconPositionTheBalloonGoesToTheTrayAreaCorner)
{
    const QRect work = WorkArea();
    struct Case {
        const char* name;
        QRect area;      // what the desktop tells of its tray area
        QPoint expected;
    };
    // The point lies 2 right of the area at half its height: 600 + 100 + 2 = 702 and 560 + 30 / 2
    // = 575. Beside the corner of the work area that x would be off the screen, so it is held at
    // work.right().
    const Case cases[] = {
        // Beside the 40 x 20 corner of the work area, kept on it.
        {"work-area corner", QRect(), QPoint(work.right(), work.bottom() + 1 - 10)},
        {"tray area known", QRect(600, 560, 100, 30), QPoint(702, 575)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.area = c.area;
        CreateTray();
        QPoint point;
        EXPECT_EQ(m_tray->GetTrayBalloon().GetPositionFinder().GetTrayIconPosition(point, 0), 0);
        EXPECT_EQ(point, c.expected);
        ASSERT_TRUE(m_tray->ShowBalloon("Titel", "Text", ""));
        const std::vector<CBalloonHelp*> balloons = Balloons();
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(AnchorOf(*balloons[0]), c.expected);
        // Without this the next case would find two balloons.
        delete balloons[0];
    }
}

TEST_F(TrayBalloonTest, WindowWithoutTrayObjectShowsItsOwnBalloonAtTheCorner)
{
    const QRect work = WorkArea();
    CTrayBalloonHelp windowBalloon;
    // With no tray object the balloon passed in is used. Its click sends 1243, where the tray
    // object's balloon sends 1242.
    traywindow::ShowTrayBalloon(nullptr, windowBalloon, &m_window, uitest::ColourIcon(Qt::red),
                                "Ihre Meinung ist gefragt!", "", "Hier klicken");
    const std::vector<CBalloonHelp*> balloons = Balloons();
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(AnchorOf(*balloons[0]), QPoint(work.right(), work.bottom() + 1 - 10));
    QTest::mouseClick(balloons[0], Qt::LeftButton, {}, balloons[0]->BodyRect().center());
    EXPECT_EQ(m_window.messages, std::vector<Message>{Message(0x4C9, 1243)});
}

TEST_F(TrayBalloonTest, MarkerScanIsKeptTenSecondsAndTheIconGetsItsOwnBack)
{
    m_host.area = QRect(600, 560, 100, 30);
    CreateTray();
    CTrayIconPosition& finder = m_tray->GetTrayBalloon().GetPositionFinder();
    int scans = 0;
    bool markerShown = false;
    bool screenReadable = true;
    // Stands in for the screen. The block covers columns 40 to 51 and rows 8 to 23 of the area,
    // and the icon is inspected here because it is black only while the scan runs.
    finder.SetScreenReader([&](const QRect& area) {
        ++scans;
        markerShown = IsBlackIcon(m_host.icons.at(0)->icon);
        EXPECT_EQ(area, QRect(600, 560, 100, 30));
        return screenReadable ? PictureWithBlock(area, QRect(40, 8, 12, 16)) : QImage();
    });

    ASSERT_TRUE(m_tray->ShowBalloon("Titel", "Text", ""));
    EXPECT_EQ(scans, 1);
    EXPECT_TRUE(markerShown);
    // Equal cache keys mean the very same icon is back, not one that looks like it.
    EXPECT_EQ(m_host.icons.at(0)->icon.cacheKey(), m_trayIcon.cacheKey());
    // Lowest row with black two rows above and below: 8 + 15 - 2 = 21; the
    // ninth black column: 48.
    const QPoint found(600 + 48 - 1, 560 + 21 - 6);
    ASSERT_EQ(Balloons().size(), 1u);
    EXPECT_EQ(AnchorOf(*Balloons()[0]), found);

    QPoint point;
    platform::clock::Advance(10s);
    // The limit is inclusive: a scan exactly ten seconds old still serves.
    EXPECT_EQ(finder.GetTrayIconPosition(point, 0), 1);
    EXPECT_EQ(point, found);
    EXPECT_EQ(scans, 1);
    // Precision 1 keeps a scan for a minute.
    platform::clock::Advance(50s);
    EXPECT_EQ(finder.GetTrayIconPosition(point, 1), 1);
    EXPECT_EQ(scans, 1);
    platform::clock::Advance(1s);
    // The scan is now 61 seconds old. Had the earlier requests renewed its age, it would count as
    // one second old and no second scan would follow.
    EXPECT_EQ(finder.GetTrayIconPosition(point, 0), 1);
    EXPECT_EQ(scans, 2);

    // A failed scan answers the point beside the area, and the next request
    // scans again.
    screenReadable = false;
    platform::clock::Advance(11s);
    EXPECT_EQ(finder.GetTrayIconPosition(point, 0), 0);
    EXPECT_EQ(point, QPoint(702, 575));
    // The clock has not moved since the failure, so the fourth scan shows that a failed one is not
    // stored.
    EXPECT_EQ(finder.GetTrayIconPosition(point, 0), 0);
    EXPECT_EQ(scans, 4);
}

TEST(TrayMarkerScanTest, FindsABlackRunOfNinePixelsAcrossAndFiveRowsHigh)
{
    const QRect area(0, 0, 40, 20);
    struct Case {
        const char* name;
        QRect block;
        bool found;
    };
    // A hit needs nine black columns in a row with black two rows above and below. The 9 x 5 block
    // offers just row 7, in columns 5 to 13; a block four rows high has no such row.
    const Case cases[] = {
        {"9 x 5", QRect(5, 5, 9, 5), true},
        {"8 across", QRect(5, 5, 8, 5), false},
        {"4 rows high", QRect(5, 5, 20, 4), false},
        // Rows are searched from 3 above the bottom up to just below the top.
        {"touching the bottom", QRect(5, 13, 20, 7), true},
        {"touching the top", QRect(5, 0, 20, 5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPoint point;
        EXPECT_EQ(CTrayIconPosition::FindMarker(PictureWithBlock(area, c.block), area, point), c.found);
    }
    // Nearly black counts; a little lighter does not.
    QImage grey = PictureWithBlock(area, QRect(5, 5, 9, 5));
    // Lightening column 9 splits the nine columns into two runs of four, 5 to 8 and 10 to 13, both
    // too short.
    for (int y = 5; y < 10; ++y)
        grey.setPixel(9, y, qRgb(4, 4, 4));
    QPoint point;
    EXPECT_FALSE(CTrayIconPosition::FindMarker(grey, area, point));
}

TEST_F(TrayBalloonTest, NothingIsShownBeforeTheBalloonKnowsItsIcon)
{
    CTrayBalloonHelp balloon;
    QPoint point;
    EXPECT_EQ(balloon.GetPositionFinder().GetTrayIconPosition(point, 0), -1);
    EXPECT_FALSE(balloon.ShowBalloonHelp(QIcon(), "test1", "test2", ""));
    // Initialize needs both a window and a real icon id: first the window is null, then the id is
    // kNoId, and each alone keeps the balloon away.
    balloon.Initialize(platform::HWND{}, 0);
    EXPECT_FALSE(balloon.ShowBalloonHelp(QIcon(), "test1", "test2", ""));
    balloon.Initialize(platform::HWND{4096}, CTrayIconPosition::kNoId);
    EXPECT_FALSE(balloon.ShowBalloonHelp(QIcon(), "test1", "test2", ""));
    EXPECT_TRUE(Balloons().empty());
}

// The program's self-check run, as with the option ut.
std::string RunProgramSelfChecks(int& exitCode)
{
    CVorlando2xApp app({"vorlando", "-ut"});
    // Capturing starts before InitInstance so that everything the checks print is caught; fetching
    // the text at the end also gives stdout back.
    testing::internal::CaptureStdout();
    app.InitInstance();
    exitCode = app.ExitInstance();
    return testing::internal::GetCapturedStdout();
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search resumes one character after each hit, so overlapping matches count too.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(TrayBalloonTest, SelfCheckSuiteRunsOnceUnderTheDefaultRoot)
{
    // Registered by linking the tray balloon in, before anything asks.
    int exitCode = -1;
    std::string out = RunProgramSelfChecks(exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(out.find("1 Default"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "2 TrayBallonHelpTest"), 1u) << out;
    EXPECT_EQ(Count(out, "3 ShowBalloonHelpWithoutInitialize"), 1u) << out;
    EXPECT_EQ(Count(out, "3 ShowBalloonHelpWithInitialize"), 1u) << out;
    EXPECT_NE(out.find("passed:        2\ninit failed:   0\nexit failed:   0\nmethod failed: 0\n"), std::string::npos)
        << out;
    // The check shows a real balloon.
    EXPECT_EQ(Balloons().size(), 1u);

    // Registering again reports success but must not add the suite a second time, which the second
    // run's output shows.
    EXPECT_TRUE(ns_ut::ns_TrayBallonHelpTest::RegisterTrayBallonHelpTest());
    out = RunProgramSelfChecks(exitCode);
    EXPECT_EQ(Count(out, "2 TrayBallonHelpTest"), 1u) << out;
}

}  // namespace
