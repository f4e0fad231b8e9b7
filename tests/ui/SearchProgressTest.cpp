#include "ui/SearchProgress.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

TEST(SearchProgressTest, SweepsForthAndBackOverTwentyBoxes)
{
    SearchProgress progress;
    progress.resize(340, 20);
    progress.SetBoxCount(20);
    std::vector<int> positions{progress.GetPosition()};
    for (int i = 0; i < 40; ++i) {
        progress.Step();
        positions.push_back(progress.GetPosition());
    }
    std::vector<int> expected;
    for (int p = 1; p <= 20; ++p)
        expected.push_back(p);
    for (int p = 19; p >= 1; --p)
        expected.push_back(p);
    expected.push_back(2);
    expected.push_back(3);
    EXPECT_EQ(positions, expected);
}

TEST(SearchProgressTest, DrawsTheBoxesAroundThePosition)
{
    SearchProgress progress;
    progress.resize(340, 20);
    progress.SetBoxCount(20);  // box width 340 / 17 - 4 = 16
    progress.SetBoxColour(Qt::green);
    progress.SetBackgroundColour(Qt::yellow);
    EXPECT_EQ(progress.FirstDrawnBox(), 0);
    EXPECT_EQ(progress.LastDrawnBox(), 4);
    const QList<QRect> first = progress.BoxRects();
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first[0], QRect(QPoint(4, 3), QPoint(19, 16)));
    EXPECT_EQ(first[1].left(), 24);

    while (progress.GetPosition() != 10)
        progress.Step();
    EXPECT_EQ(progress.FirstDrawnBox(), 7);
    EXPECT_EQ(progress.LastDrawnBox(), 13);
    const QList<QRect> boxes = progress.BoxRects();
    ASSERT_EQ(boxes.size(), 6);
    EXPECT_EQ(boxes[0].left(), 16 * 7 + 4);

    QImage picture(progress.size(), QImage::Format_RGB32);
    progress.render(&picture);
    EXPECT_EQ(picture.pixelColor(boxes[0].center()), QColor(Qt::green));
    EXPECT_EQ(picture.pixelColor(boxes[0].topLeft()), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::yellow));
    EXPECT_EQ(picture.pixelColor(1, 10), QColor(128, 128, 128));
    EXPECT_EQ(picture.pixelColor(339, 10), QColor(Qt::white));
}

// The wizard sets the count while the page is still being built, before
// the layout has given the control its width.
TEST(SearchProgressTest, TheBoxesFollowTheControlsSize)
{
    SearchProgress progress;
    progress.resize(100, 20);
    progress.SetBoxCount(20);
    progress.show();
    progress.resize(340, 16);
    const QList<QRect> boxes = progress.BoxRects();
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes[0], QRect(QPoint(4, 3), QPoint(19, 12)));
}

TEST(SearchProgressTest, FewerThanFourBoxesAreRefused)
{
    SearchProgress progress;
    progress.resize(100, 20);
    progress.SetBoxCount(3);
    EXPECT_EQ(progress.GetBoxCount(), 0);
    progress.Step();
    EXPECT_EQ(progress.GetPosition(), 1);
    EXPECT_TRUE(progress.BoxRects().isEmpty());
}

}  // namespace
