#include <chrono>
#include <ctime>
#include <filesystem>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/SkinKit.h"
#include "platform/Clock.h"
#include "platform/Env.h"
#include "tests/support/TestRoot.h"
#include "ui/AboutDlg.h"
#include "ui/SplashWnd.h"

namespace {

class SplashWndTest : public testing::Test {
protected:
    void SetUp() override { CSplashWnd::EnableSplash(false); }
    void TearDown() override
    {
        platform::clock::SetSleepAdvancesForTest(false);
        platform::clock::SetTimeScaleForTest(1.0);
        delete CSplashWnd::Current();
        CSplashWnd::EnableSplash(false);
    }
};

TEST_F(SplashWndTest, ShownOnceAndOnlyWhenAllowed)
{
    QWidget mainWindow;
    CSplashWnd::ShowSplash(&mainWindow);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);

    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(&mainWindow);
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    CSplashWnd::ShowSplash(&mainWindow);
    EXPECT_EQ(CSplashWnd::Current(), splash);
    EXPECT_EQ(splash->size(), QSize(495, 315));
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->parentWidget(), &mainWindow);
}

// The splash is on the screen when its show returns, painted once: a
// second paint of its picture only holds up the main window behind it.
TEST_F(SplashWndTest, PaintedOnceWhenItsShowReturns)
{
    struct PaintCount : QObject {
        int splashPaints = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && qobject_cast<CSplashWnd*>(watched))
                ++splashPaints;
            return false;
        }
    } count;
    qApp->installEventFilter(&count);
    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(nullptr);
    qApp->removeEventFilter(&count);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    EXPECT_EQ(count.splashPaints, 1);
}

TEST_F(SplashWndTest, StaysBetweenOneAndTwoSecondsThenGoes)
{
    // Each poll's sleep moves the clock by its own length, and real time
    // barely moves it: a loaded machine that oversleeps or stalls cannot
    // make the wait look longer than it was.
    platform::clock::SetTimeScaleForTest(1000.0);
    platform::clock::SetSleepAdvancesForTest(true);
    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(nullptr);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    const uint64_t start = platform::clock::TickCount64();
    CSplashWnd::CloseAfterMinimum();
    const uint64_t waited = platform::clock::TickCount64() - start;
    EXPECT_GE(waited, 1000u);
    // Two seconds and one poll at most, and some to spare.
    EXPECT_LE(waited, 2600u);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);
}

TEST_F(SplashWndTest, CloseAfterMinimumWithoutSplashReturnsAtOnce)
{
    const uint64_t start = platform::clock::TickCount64();
    bool worked = false;
    CSplashWnd::CloseAfterMinimum([&] { worked = true; });
    EXPECT_TRUE(worked);
    EXPECT_LT(platform::clock::TickCount64() - start, 500u);
}

// Work handed to the wait runs behind the splash and counts into its
// minimum: the splash goes as soon after the call as without the work.
TEST_F(SplashWndTest, WorkGivenToTheMinimumRunsInsideIt)
{
    platform::clock::SetTimeScaleForTest(1000.0);
    platform::clock::SetSleepAdvancesForTest(true);
    CSplashWnd::EnableSplash(true);
    CSplashWnd::ShowSplash(nullptr);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    bool splashDuringWork = false;
    const uint64_t start = platform::clock::TickCount64();
    CSplashWnd::CloseAfterMinimum([&] {
        splashDuringWork = CSplashWnd::Current() != nullptr;
        platform::clock::Sleep(1600);
    });
    const uint64_t waited = platform::clock::TickCount64() - start;
    EXPECT_TRUE(splashDuringWork);
    // Counted from after the work, the wait would come to 2600 at least.
    EXPECT_GE(waited, 1600u);
    EXPECT_LE(waited, 2200u);
    EXPECT_EQ(CSplashWnd::Current(), nullptr);

    // Work that ends the splash itself ends the wait.
    CSplashWnd::ShowSplash(nullptr);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    const uint64_t again = platform::clock::TickCount64();
    CSplashWnd::CloseAfterMinimum([] { delete CSplashWnd::Current(); });
    EXPECT_LT(platform::clock::TickCount64() - again, 500u);
}

QString TextOf(QWidget* dialog, int controlId)
{
    auto* label = qobject_cast<QLabel*>(FindControl(dialog, controlId));
    return label ? label->text() : QString("(no label %1)").arg(controlId);
}

// Without a stored date the box shows the date of the dialer's file, so
// these tests read the program folder of their own machine, not one an
// earlier test of the process left set (the build's, with its dialer).
class ProgramFolderOfTheMachine {
public:
    explicit ProgramFolderOfTheMachine(const std::filesystem::path& machine) : m_before(platform::ProgramFolder())
    {
        platform::SetProgramFolder(machine / "program");
    }
    ~ProgramFolderOfTheMachine() { platform::SetProgramFolder(m_before); }

private:
    std::filesystem::path m_before;
};

TEST(AboutDlgTest, ShowsVersionAndProgramDateInGermanOrder)
{
    const struct {
        std::string stored;
        QString shown;
    } cases[] = {
        {"2006-08-30 15:26", "30.08.2006 15:26"},
        {"2006-08-30", "30.08.2006"},
        {"", ""},
    };
    const ProgramFolderOfTheMachine program(testsupport::FreshMachine("AboutDlgDates"));
    for (const auto& c : cases) {
        CSettings settings;
        ASSERT_TRUE(settings.WriteUserString("CurrentDialer", c.stored));
        CAboutDlg about(&settings);
        about.show();
        EXPECT_EQ(about.windowTitle(), "Info über Vorlando ");
        EXPECT_EQ(TextOf(&about, 1093), "3.2.1.7");
        EXPECT_EQ(TextOf(&about, 1048), c.shown);
        EXPECT_NE(FindControl(&about, 1214), nullptr);
        EXPECT_NE(FindControl(&about, 1), nullptr);
    }
}

// Without a stored date the box shows the date of the dialer's file.
TEST(AboutDlgTest, WithoutAStoredDateShowsTheProgramFilesDate)
{
    const std::filesystem::path machine = testsupport::FreshMachine("AboutDlgFileDate");
    const ProgramFolderOfTheMachine programFolder(machine);
    const std::filesystem::path folder = machine / "program";
    CSettings settings;
    const std::filesystem::path program = folder / "vorlando";
    testsupport::WriteFile(program, "");
    std::tm written = {};
    written.tm_year = 2026 - 1900;
    written.tm_mon = 10;
    written.tm_mday = 3;
    written.tm_hour = 14;
    written.tm_min = 5;
    written.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&written));
    std::filesystem::last_write_time(program, std::chrono::file_clock::from_sys(when));

    CAboutDlg about(&settings);
    about.show();
    EXPECT_EQ(TextOf(&about, 1048), "03.11.2026 14:05");
}

TEST(AboutDlgTest, DrawsTheSkinLogosWhenTheSkinHasThem)
{
    const ProgramFolderOfTheMachine program(testsupport::FreshMachine("AboutDlgSkin"));
    ASSERT_EQ(skinkit::Initialize(nullptr, "Vorlando", 0, nullptr), 1);
    ASSERT_EQ(skinkit::LoadSkinFile(PROGRAM_DIR "/kelpo.smf"), 1);
    CSettings nothingStored;
    CAboutDlg about(&nothingStored);
    about.show();
    EXPECT_EQ(TextOf(&about, 1048), "");
    for (int id : {1216, 1217}) {
        auto* logo = qobject_cast<QLabel*>(FindControl(&about, id));
        ASSERT_NE(logo, nullptr);
        EXPECT_FALSE(logo->pixmap().isNull()) << id;
    }
    skinkit::Exit();
}

}  // namespace
