/*
 * Drives a CHyperLink with simulated mouse events and checks its look, its size and what a click
 * sets off in each mode. A click is judged by its traces: the visited flag, the recorded shell
 * launches and the calls of the callback. The fixture turns on launch recording before each test,
 * so nothing has to be opened for real.
 */
#include "ui/HyperLink.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>

#include "tests/support/TestRoot.h"
#include "tests/ui/UiTestSupport.h"

namespace {

class HyperLinkTest : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(testing::UnitTest::GetInstance()->current_test_info()->name());
        uitest::RecordShellLaunches();
    }
};

TEST_F(HyperLinkTest, ClickWithoutCallbackOnlyTurnsVisited)
{
    CHyperLink link;
    link.SetLinkText("Tarife");
    link.show();
    EXPECT_TRUE(link.font().underline());
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 255));

    // Two places: a move to where the pointer already is reports nothing.
    QTest::mouseMove(&link, QPoint(3, 3));
    QTest::mouseMove(&link, QPoint(2, 2));
    EXPECT_TRUE(link.IsHover());
    EXPECT_EQ(link.CurrentColour(), QColor(100, 100, 255));
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));

    EXPECT_TRUE(link.IsVisited());
    // The pointer is still at (2, 2), yet the lighter hover colour is gone: once visited, the link
    // shows plain blue even under the pointer.
    EXPECT_EQ(link.CurrentColour(), QColor(0, 0, 255));
    EXPECT_TRUE(uitest::ShellLaunches().empty());
}

TEST_F(HyperLinkTest, SetLinkTextSizesTheControlToTheTextKeepingItsPlace)
{
    CHyperLink link;
    link.move(30, 40);
    link.SetLinkText("Anbieter-Test aktivieren");
    const QSize extent = QFontMetrics(link.font()).size(Qt::TextSingleLine, "Anbieter-Test aktivieren");
    // The control is 4 pixels wider and 2 higher than its text, so a text of 150 by 16 gives a
    // control of 154 by 18.
    EXPECT_EQ(link.size(), QSize(extent.width() + 4, extent.height() + 2));
    EXPECT_EQ(link.pos(), QPoint(30, 40));
    EXPECT_EQ(link.GetLinkText(), "Anbieter-Test aktivieren");
    EXPECT_EQ(link.text(), "Anbieter-Test aktivieren");
}

TEST_F(HyperLinkTest, ModesOpenTheAddressOrTheHelpPageAndCallTheCallback)
{
    // Only the address of owner matters: it shows that the user pointer comes back unchanged.
    int owner = 0;
    std::vector<std::string> calls;
    CHyperLink link;
    link.SetLinkText("www.xaldo.de");
    link.SetCallback(
        [&](CHyperLink* from, void* user, const std::string& text) {
            EXPECT_EQ(from, &link);
            EXPECT_EQ(user, &owner);
            calls.push_back(text);
        },
        &owner);
    link.show();

    link.SetMode(CHyperLink::kModeUrl);
    link.SetUrl("http://www.xaldo.de/tarife?a=1&b=2");
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));
    link.SetMode(CHyperLink::kModeHelp);
    link.SetHelpTopic("/opt/vorlando/VorlandoHilfe.chm", 3610);
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));
    link.SetMode(CHyperLink::kModeCallback);
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(2, 2));

    // Two launches for three clicks, as callback mode opens nothing. The help page path is the
    // .chm path without its extension, used as a folder, plus the topic number: 3610 becomes
    // 3610.html.
    EXPECT_EQ(uitest::ShellLaunches(), (std::vector<std::string>{"http://www.xaldo.de/tarife?a=1&b=2",
                                                                 "/opt/vorlando/VorlandoHilfe/3610.html"}));
    // The callback ran on all three clicks, in the address and help modes too, and each time got
    // an empty text.
    EXPECT_EQ(calls, std::vector<std::string>(3, ""));
    EXPECT_TRUE(link.IsVisited());
}

}  // namespace
