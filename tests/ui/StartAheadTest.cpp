#include "ui/StartAhead.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>

#include "platform/Env.h"
#include "tariff/HolidayList.h"
#include "tests/support/TestRoot.h"
#include "tests/support/ThreadRefusal.h"

namespace {

// The window's icons made from the pictures the start's thread decoded are
// the icons Qt makes when it reads the files itself: the same sizes, and at
// every size a title bar, a task bar or the tray asks for the same pixels,
// a size the file lacks (scaled by Qt) included.
TEST(StartAheadTest, IconsFromTheDecodedPicturesAreThoseQtReadsItself)
{
    testsupport::FreshMachine("ahead");
    platform::SetProgramFolder(PROGRAM_DIR);
    const std::filesystem::path folder = PROGRAM_DIR;
    StartAhead ahead;
    ASSERT_EQ(StartAhead::Current(), &ahead);
    ahead.Join();

    struct Case {
        const char* file;
        QSize size;
    };
    const Case cases[] = {
        {"icon.ico", QSize(16, 16)},      {"icon.ico", QSize(32, 32)},  {"icon.ico", QSize(20, 20)},
        {"icon_256.ico", QSize()},        {"icon_con_256.ico", QSize()}, {"icon_16.ico", QSize()},
    };
    int fromTheThread = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.size.width()));
        const std::string path = (folder / c.file).string();
        std::vector<QImage> pictures;
        // The start's thread read the window's files; any other the caller reads.
        if (ahead.TakeIconImages(path, pictures)) {
            ++fromTheThread;
        } else {
            bool isIco = false;
            pictures = StartAhead::ReadIcoFile(path, isIco);
            ASSERT_TRUE(isIco);
        }
        ASSERT_FALSE(pictures.empty());
        QIcon byQt;
        byQt.addFile(QString::fromStdString(path), c.size);
        QIcon ours;
        StartAhead::AddIcoPictures(ours, pictures, c.size, QString::fromStdString(path));
        EXPECT_EQ(ours.availableSizes(), byQt.availableSizes());
        for (int side : {16, 20, 22, 24, 32, 48})
            EXPECT_EQ(ours.pixmap(side).toImage(), byQt.pixmap(side).toImage()) << side;
    }
    EXPECT_EQ(fromTheThread, 1);  // the window's file; the tray's are read when the tray shows
    // Each file is handed over once; the next ask reads it again.
    std::vector<QImage> again;
    EXPECT_FALSE(ahead.TakeIconImages((folder / "icon.ico").string(), again));
    EXPECT_TRUE(again.empty());
}

// The holiday list comes as Init would have read it itself, failure and
// its reason included, and only into a list that holds nothing yet.
TEST(StartAheadTest, HolidaysComeAsTheirOwnLoadLeavesThem)
{
    const std::filesystem::path root = testsupport::FreshMachine("ahead-holidays");
    for (const std::filesystem::path& folder : {std::filesystem::path(PROGRAM_DIR), root / "empty"}) {
        SCOPED_TRACE(folder.string());
        std::filesystem::create_directories(folder);
        platform::SetProgramFolder(folder);
        const std::filesystem::path file = folder / "Feiertags.dat";
        CHolidayList own;
        const bool ownLoaded = own.Load(file);

        StartAhead ahead;
        CHolidayList held;
        ASSERT_TRUE(held.Parse("<feiertage><feiertag d=\"20260101\"/></feiertage>"));
        ahead.Join();
        bool loaded = false;
        EXPECT_FALSE(ahead.TakeHolidays(file, held, loaded));
        CHolidayList taken;
        ASSERT_TRUE(ahead.TakeHolidays(file, taken, loaded));
        EXPECT_EQ(loaded, ownLoaded);
        EXPECT_EQ(taken.GetDates(), own.GetDates());
        EXPECT_EQ(taken.GetError(), own.GetError());
        CHolidayList again;
        EXPECT_FALSE(ahead.TakeHolidays(file, again, loaded));
    }
}

// A machine that cannot give the start one more thread (a process limit,
// no memory for its stack) still starts: the window reads what it needs
// itself, as without the thread.
TEST(StartAheadTest, WithoutAThreadTheWindowDoesTheWorkItself)
{
    testsupport::FreshMachine("ahead-no-thread");
    platform::SetProgramFolder(PROGRAM_DIR);
    const std::filesystem::path folder = PROGRAM_DIR;
    {
        testsupport::ThreadRefusal noThreads;
        if (!noThreads.Refused())
            GTEST_SKIP() << "this machine gives a thread any stack";
        auto start = [&folder] {
            StartAhead ahead;
            EXPECT_EQ(StartAhead::Current(), &ahead);
            std::vector<QImage> images;
            EXPECT_FALSE(ahead.TakeIconImages((folder / "icon.ico").string(), images));
            CHolidayList holidays;
            bool loaded = false;
            EXPECT_FALSE(ahead.TakeHolidays(folder / "Feiertags.dat", holidays, loaded));
            ahead.Join();
        };
        EXPECT_NO_THROW(start());
    }
    EXPECT_EQ(StartAhead::Current(), nullptr);
}

}  // namespace
