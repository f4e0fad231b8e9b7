#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "foundation/gui/DialogTemplate.h"

namespace {

// A row of touching buttons far too narrow for their texts, under the plain
// style and under a skin that pads its buttons.
class DialogTemplateTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DialogTemplateTest, ButtonsHoldTheirTextsAndTheRowStaysTouchingWithoutOverlap)
{
    QWidget window;
    window.setStyleSheet(QString::fromUtf8(GetParam()));
    DialogTemplate layout(&window, {100, 40});
    const char* texts[] = {"&Verbinden", "&Trennen", "&Optionen", "&Beenden"};
    std::vector<QPushButton*> row;
    for (int i = 0; i < 4; ++i)
        row.push_back(layout.Place(new QPushButton(QString::fromUtf8(texts[i]), &window), {2 + i * 24, 10, 24, 20}));
    row[0]->setDefault(true);
    layout.AlsoShows(row[1], QStringLiteral("&Abbrechen und noch länger"));
    auto* label = layout.Place(new QLabel(QStringLiteral("x"), &window), {2, 32, 96, 6});
    layout.Apply();

    for (QPushButton* button : row)
        EXPECT_GE(button->width(), DialogTemplate::ButtonTextWidth(*button, button->text())) << button->text().toStdString();
    EXPECT_GE(row[1]->width(), DialogTemplate::ButtonTextWidth(*row[1], QStringLiteral("&Abbrechen und noch länger")));
    for (size_t i = 1; i < row.size(); ++i)
        EXPECT_EQ(row[i]->geometry().left(), row[i - 1]->geometry().right() + 1);
    // The rest of the window widens with the row.
    EXPECT_EQ(label->geometry().left(), row[0]->geometry().left());
    EXPECT_EQ(label->geometry().right(), row[3]->geometry().right());
    EXPECT_GE(window.width(), row[3]->geometry().right() + 1);
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
}

INSTANTIATE_TEST_SUITE_P(Styles, DialogTemplateTest,
                         ::testing::Values("", "QPushButton { border: 1px solid black; padding: 3px 12px; }"));

TEST(DialogTemplateBaseUnits, ComeFromTheAlphabetsAverageWidthAndTheFontHeight)
{
    QFont font(QStringLiteral("DejaVu Sans"), 8);
    const QFontMetrics metrics(font);
    const QSize units = DialogTemplate::BaseUnits(font);
    const double average =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    EXPECT_LE(std::abs(units.width() - average), 0.5 + 1.0 / 52);
    EXPECT_EQ(units.height(), metrics.height());
}

}  // namespace
