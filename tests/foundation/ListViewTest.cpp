#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>

#include "foundation/gui/ListView.h"

namespace {

class ListViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
        m_list.setColumnCount(2);
        m_list.header()->setStretchLastSection(false);
        m_list.setColumnWidth(0, 60);
        m_list.setColumnWidth(1, 60);
    }

    QStringList Column(int column) const
    {
        QStringList texts;
        for (int i = 0; i < m_list.topLevelItemCount(); ++i)
            texts << m_list.topLevelItem(i)->text(column);
        return texts;
    }

    QTreeWidget m_list;
};

TEST_F(ListViewTest, SubitemZeroInsertsRowsOtherSubitemsFillCells)
{
    AddListItem(&m_list, 0, 0, "Arcor", 1);
    AddListItem(&m_list, 0, 1, "1,49", 0);
    AddListItem(&m_list, 0, 0, "Tele2", 0);  // before the first row
    AddListItem(&m_list, 9, 0, "Call", -1);  // past the end: appended
    AddListItem(&m_list, 2, 1, "0,99", 0);
    AddListItem(&m_list, 5, 1, "nobody", 0);  // no such row
    AddListItem(&m_list, 0, 2, "no column", 0);

    EXPECT_EQ(Column(0), (QStringList{"Tele2", "Arcor", "Call"}));
    EXPECT_EQ(Column(1), (QStringList{"", "1,49", "0,99"}));
    EXPECT_EQ(m_list.columnCount(), 2);
}

TEST_F(ListViewTest, RowsTakeTheirIconFromTheListsImages)
{
    QPixmap red(16, 16), green(16, 16);
    red.fill(Qt::red);
    green.fill(Qt::green);
    SetListImageList(&m_list, {QIcon(red), QIcon(green)});

    AddListItem(&m_list, 0, 0, "sofort", 1);
    AddListItem(&m_list, 1, 0, "_A", 0);
    AddListItem(&m_list, 2, 0, "ohne", 7);

    EXPECT_EQ(GetListItemImage(m_list.topLevelItem(0)), 1);
    EXPECT_EQ(m_list.topLevelItem(0)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(m_list.topLevelItem(1)->icon(0).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(GetListItemImage(m_list.topLevelItem(2)), 7);
    EXPECT_TRUE(m_list.topLevelItem(2)->icon(0).isNull());
}

TEST_F(ListViewTest, ColumnGrowsToTextWidthPlusPaddingButNeverShrinks)
{
    const QString wide = "Internet-by-Call Anbieter mit einem sehr langen Namen";
    const int wanted = m_list.fontMetrics().horizontalAdvance(wide) + 24;
    ASSERT_GT(wanted, 60);

    AddListItem(&m_list, 0, 0, "ab", 0);
    EXPECT_EQ(m_list.columnWidth(0), 60);
    AddListItem(&m_list, 0, 1, wide.toStdString(), 0);
    EXPECT_EQ(m_list.columnWidth(1), wanted);
    AddListItem(&m_list, 0, 1, "x", 0);
    EXPECT_EQ(m_list.columnWidth(1), wanted);
    EXPECT_EQ(m_list.columnWidth(0), 60);
}

TEST_F(ListViewTest, LongTextIsCutTo511Characters)
{
    AddListItem(&m_list, 0, 0, std::string(600, 'x'), 0);
    AddListItem(&m_list, 0, 1, std::string(505, 'a') + "äöüÄÖÜß", 0);

    EXPECT_EQ(m_list.topLevelItem(0)->text(0), QString(511, 'x'));
    EXPECT_EQ(m_list.topLevelItem(0)->text(1), QString(505, 'a') + QString::fromUtf8("äöüÄÖÜ"));
}

TEST_F(ListViewTest, SelectedItemIsTheFirstSelectedRow)
{
    EXPECT_EQ(GetSelectedListItem(nullptr), -1);
    for (int i = 0; i < 4; ++i)
        AddListItem(&m_list, i, 0, "row", 0);
    m_list.setSelectionMode(QAbstractItemView::MultiSelection);
    EXPECT_EQ(GetSelectedListItem(&m_list), -1);

    m_list.topLevelItem(3)->setSelected(true);
    m_list.topLevelItem(1)->setSelected(true);
    EXPECT_EQ(GetSelectedListItem(&m_list), 1);
}

}  // namespace
