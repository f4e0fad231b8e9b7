#include "ui/SortListCtrl.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "foundation/RegistryDeprecated.h"
#include "foundation/gui/ControlId.h"
#include "platform/Registry.h"
#include "tests/support/TestRoot.h"
#include "ui/SortHeaderCtrl.h"

namespace {

std::vector<std::string> Column(const CSortListCtrl& list, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.GetItemCount(); ++row)
        texts.push_back(list.GetItemText(row, column));
    return texts;
}

std::vector<int> Widths(const CSortListCtrl& list)
{
    std::vector<int> widths;
    for (int column = 0; column < list.GetColumnCount(); ++column)
        widths.push_back(list.columnWidth(column));
    return widths;
}

// Whether every text of the rows has the room of its column.
bool RowsFit(const CSortListCtrl& list)
{
    for (int row = 0; row < list.GetItemCount(); ++row) {
        for (int column = 0; column < list.GetColumnCount(); ++column) {
            const QString text = QString::fromStdString(list.GetItemText(row, column));
            if (list.columnWidth(column) < list.fontMetrics().horizontalAdvance(text))
                return false;
        }
    }
    return true;
}

// Whether the arrow's grey shows in the right part of the header item.
bool ShowsArrow(CSortListCtrl& list, int column)
{
    QHeaderView* header = list.GetHeaderCtrl();
    const QImage image = header->grab().toImage();
    const int right = header->sectionViewportPosition(column) + header->sectionSize(column);
    for (int x = right - 16; x < right; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) == QColor(128, 128, 128))
                return true;
        }
    }
    return false;
}

void ClickHeader(CSortListCtrl& list, int column)
{
    QHeaderView* header = list.GetHeaderCtrl();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
}

class SortListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::FreshMachine(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(list.SetHeadings("Anm.,36;Preis,47;Speed,56;Name,120"));
        list.resize(400, 300);
        list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    void AddRows()
    {
        list.AddItem({"__", "1.50 Ct", "0 unbek.", "Flat"});
        list.AddItem({"_A", "0.99 Ct", "12 KB", "Abend"});
        list.AddItem({"_R", "10.00 Ct", "5 KB", "Zentrale"});
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemData(row, 100 + row);
    }

    CSortListCtrl list;
};

}  // namespace

TEST(SortListCtrlCompare, OrdersByTheKindOfBothTexts)
{
    struct Case {
        const char* t1;
        const char* t2;
        int column;
        int order;
    } cases[] = {
        {"9", "10", 3, -1},                  // digits compare as numbers
        {"", "0", 3, 0},                     // empty counts as digits
        {"1,48 Ct", "1.50 Ct", 1, -1},       // price: comma as point, unit ignored
        {"10.00 Ct", "9.99 Ct", 1, 1},
        {"0 unbek.", "12 KB", 2, -1},        // speed
        {"31/12/2025", "01/01/2026", 3, -1}, // dates by year, month, day
        {"02.03.2026", "01.04.2026", 3, -1},
        {"15.06.2026", "15/06/2026", 3, 0},
        {"Abend", "Flat", 3, -1},            // plain texts
        {"Flat", "Flat", 3, 0},
        {"5", "Abend", 3, -1},               // numbers before texts...
        {"Abend", "5", 3, 1},                // ...whichever comes first
        {"01.01.2026", "Abend", 3, -1},      // dates before texts
        {"7", "01.01.2026", 3, -1},          // numbers before dates
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSortListCtrl::CompareItems(c.t1, c.t2, c.column), c.order) << c.t1 << " / " << c.t2;
}

TEST(SortListCtrlCompare, IsAStrictWeakOrderOnMixedTexts)
{
    const std::vector<std::string> texts = {"10", "9", "", "Abend", "abend", "01.01.2026", "31/12/2025",
                                            "Zeta", "0", "2x", "nan", "12.05.2024", "007"};
    for (int column : {0, 1, 3}) {
        auto less = [column](const std::string& a, const std::string& b) {
            return CSortListCtrl::CompareItems(a, b, column) < 0;
        };
        for (const auto& a : texts) {
            EXPECT_FALSE(less(a, a)) << a;
            for (const auto& b : texts) {
                EXPECT_EQ(CSortListCtrl::CompareItems(a, b, column), -CSortListCtrl::CompareItems(b, a, column))
                    << a << " / " << b;
                for (const auto& c : texts) {
                    if (less(a, b) && less(b, c)) {
                        EXPECT_TRUE(less(a, c)) << a << " < " << b << " < " << c;
                    }
                    const bool equivalent = !less(a, b) && !less(b, a);
                    if (equivalent && !less(b, c) && !less(c, b)) {
                        EXPECT_TRUE(!less(a, c) && !less(c, a)) << a << " ~ " << b << " ~ " << c;
                    }
                }
            }
        }
    }
}

TEST_F(SortListCtrlTest, HeadingsMakeLeftAlignedColumnsOfTheirWidths)
{
    EXPECT_EQ(list.GetColumnCount(), 4);
    EXPECT_EQ(list.headerItem()->text(3), "Name");
    EXPECT_EQ(Widths(list), (std::vector<int>{36, 47, 56, 120}));
    EXPECT_EQ(list.headerItem()->textAlignment(0) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);

    CSortListCtrl other;
    EXPECT_TRUE(other.SetHeadings("A,10;B,20;"));
    EXPECT_EQ(other.GetColumnCount(), 2);
    CSortListCtrl broken;
    EXPECT_FALSE(broken.SetHeadings("A,10;B"));
}

// Refills keep the measures of rows they had before; what a refill, a new
// heading or a new font changes is measured again: the columns and header
// sections come out as those of a list made afresh with the same rows.
TEST_F(SortListCtrlTest, RefilledColumnsAndSectionsMeasureAsAFreshList)
{
    using Rows = std::vector<std::vector<std::string>>;
    const Rows usual = {{"__", "1.50 Ct", "0 unbek.", "Flat"}, {"_A", "0.99 Ct", "12 KB", "Abend"}};
    const Rows longName = {{"__", "1.50 Ct", "0 unbek.", "Ein Anbieter mit einem recht langen Namen"}};
    auto fill = [](CSortListCtrl& target, const Rows& rows) {
        target.DeleteAllItems();
        for (const auto& row : rows)
            target.AddItem(row);
        target.Sort(1, true);
    };
    auto sections = [](CSortListCtrl& target) {
        std::vector<int> hints;
        for (int column = 0; column < target.GetColumnCount(); ++column)
            hints.push_back(target.GetHeaderCtrl()->sectionSizeHint(column));
        return hints;
    };
    auto check = [&](const Rows& rows, const char* step) {
        fill(list, rows);
        CSortListCtrl fresh;
        fresh.setFont(list.font());
        ASSERT_TRUE(fresh.SetHeadings("Anm.,36;Preis,47;Speed,56;Name,120"));
        fresh.headerItem()->setText(3, list.headerItem()->text(3));
        fill(fresh, rows);
        EXPECT_EQ(Widths(list), Widths(fresh)) << step;
        EXPECT_EQ(sections(list), sections(fresh)) << step;
        EXPECT_TRUE(RowsFit(list)) << step;
    };
    check(usual, "first fill");
    const std::vector<int> usualWidths = Widths(list);
    check(longName, "a longer name");
    EXPECT_GT(list.columnWidth(3), usualWidths[3]);
    check(usual, "the first rows again");
    EXPECT_EQ(Widths(list), usualWidths);
    list.headerItem()->setText(3, QStringLiteral("Name des Anbieters mit seinem Tarif"));
    check(usual, "a longer heading");
    QFont larger = list.font();
    larger.setPixelSize(30);
    list.setFont(larger);
    check(usual, "a larger font");
    EXPECT_GT(list.columnWidth(1), usualWidths[1]);
}

TEST_F(SortListCtrlTest, RowsKeepTheirTextsAndUserValue)
{
    AddRows();
    EXPECT_EQ(list.AddItem({"too", "few"}), -1);
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(1, 3), "Abend");
    EXPECT_EQ(list.topLevelItem(1)->text(2), "12 KB");
    EXPECT_EQ(list.GetItemData(2), 102u);
    EXPECT_FALSE(list.SetItemData(3, 1));
    EXPECT_EQ(list.SelectItem(3, false), -1);

    int column = 0;
    bool ascending = false;
    EXPECT_FALSE(list.GetSortState(column, ascending));
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(SortListCtrlTest, HeaderClicksSortAndReverseKeepingTheSelectedRow)
{
    AddRows();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.clearFocus();
    ASSERT_EQ(list.SelectItem(0, false), 1);  // "Flat"
    ASSERT_FALSE(list.hasFocus());

    ClickHeader(list, 3);
    EXPECT_EQ(Column(list, 3), (std::vector<std::string>{"Abend", "Flat", "Zentrale"}));
    // The sort column is wider by the arrow's room; no column is narrower
    // than its heading's width or its rows.
    const std::vector<int> byName = Widths(list);
    EXPECT_EQ(byName[3], 132);
    EXPECT_EQ(byName[0], 36);
    EXPECT_GE(byName[1], 47);
    EXPECT_GE(byName[2], 56);
    EXPECT_TRUE(RowsFit(list));
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemImage(3), CSortHeaderCtrl::kAscendingArrow);
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemImage(1), CSortHeaderCtrl::kNoArrow);
    EXPECT_TRUE(ShowsArrow(list, 3));
    EXPECT_FALSE(ShowsArrow(list, 1));
    EXPECT_EQ(list.GetItemText(list.GetSelectedItem(), 3), "Flat");
    EXPECT_TRUE(list.hasFocus());

    ClickHeader(list, 3);
    EXPECT_EQ(Column(list, 3), (std::vector<std::string>{"Zentrale", "Flat", "Abend"}));
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemImage(3), CSortHeaderCtrl::kDescendingArrow);
    int column = -1;
    bool ascending = true;
    ASSERT_TRUE(list.GetSortState(column, ascending));
    EXPECT_EQ(column, 3);
    EXPECT_FALSE(ascending);

    ClickHeader(list, 1);  // another column: ascending again, by number
    EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"0.99 Ct", "1.50 Ct", "10.00 Ct"}));
    const std::vector<int> byPrice = Widths(list);
    EXPECT_EQ(byPrice[3], 120);
    EXPECT_GE(byPrice[1], 59);
    EXPECT_GE(byPrice[1], byName[1]);
    EXPECT_TRUE(RowsFit(list));
    EXPECT_EQ(list.GetHeaderCtrl()->GetItemImage(3), CSortHeaderCtrl::kNoArrow);
    EXPECT_EQ(list.GetItemText(list.GetSelectedItem(), 3), "Flat");
    EXPECT_EQ(list.GetItemData(list.GetSelectedItem()), 100u);
}

TEST_F(SortListCtrlTest, SelectingARowTellsItsIndex)
{
    AddRows();
    QSignalSpy spy(&list, &CSortListCtrl::itemSelected);
    list.SelectItem(2, true);
    list.SelectItem(2, true);  // no change, no notice
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(list.GetSelectedItem(), 2);
}

TEST_F(SortListCtrlTest, SavedColumnWidthsComeBackWhenTheyFitTheColumns)
{
    SetControlId(&list, 1173);
    const std::string key = CRegistryDeprecated::UserKey() + "\\ListCtrls";
    CSortListCtrl other;
    other.SetHeadings("a,50;b,60;c,70;d,80");
    const std::string saved = other.GetHeaderCtrl()->SaveWidths();
    ASSERT_EQ(saved.size(), 20u);

    list.LoadState();  // nothing saved
    EXPECT_EQ(Widths(list), (std::vector<int>{36, 47, 56, 120}));

    CSortListCtrl three;
    three.SetHeadings("a,1;b,2;c,3");
    ASSERT_EQ(platform::registry::WriteValue(platform::HKEY_CURRENT_USER, key, "1173", platform::REG_BINARY,
                                             three.GetHeaderCtrl()->SaveWidths()),
              0);
    list.LoadState();  // three widths for four columns
    EXPECT_EQ(Widths(list), (std::vector<int>{36, 47, 56, 120}));

    ASSERT_EQ(platform::registry::WriteValue(platform::HKEY_CURRENT_USER, key, "1173", platform::REG_BINARY,
                                             saved.substr(0, 12)),
              0);
    list.LoadState();  // cut short
    EXPECT_EQ(Widths(list), (std::vector<int>{36, 47, 56, 120}));

    ASSERT_EQ(platform::registry::WriteValue(platform::HKEY_CURRENT_USER, key, "1173", platform::REG_BINARY, saved),
              0);
    list.LoadState();
    EXPECT_EQ(Widths(list), (std::vector<int>{50, 60, 70, 80}));
}
