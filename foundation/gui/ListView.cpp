/*
 * Treats a QTreeWidget as a report list addressed by row and column. The image list is stored as a
 * property of the widget, and each row keeps its image index as data beside the icon, so the index
 * can be read back even when it matched no image. A row has to be inserted through column 0 before
 * its other cells can be set.
 */
#include "foundation/gui/ListView.h"

#include <algorithm>

#include <QFontMetrics>
#include <QTreeWidget>
#include <QVariant>

namespace {

constexpr char kImageListProperty[] = "smallImageList";
constexpr int kImageRole = Qt::UserRole + 0x100;
// The buffer the text passes through holds 512 bytes with the terminator,
// one byte per character in the program's Windows code page.
constexpr qsizetype kMaxTextLength = 511;
// Room for the margins of the cell beside its text.
constexpr int kColumnPadding = 24;

QString CutText(const std::string& text)
{
    QString cut = QString::fromStdString(text);
    if (cut.size() > kMaxTextLength) {
        qsizetype length = kMaxTextLength;
        // A cut at 511 that would end on the first half of a surrogate pair drops that half too,
        // leaving 510 units.
        if (cut.at(length - 1).isHighSurrogate())
            --length;
        cut.truncate(length);
    }
    return cut;
}

}  // namespace

void SetListImageList(QTreeWidget* list, const QList<QIcon>& images)
{
    if (list)
        list->setProperty(kImageListProperty, QVariant::fromValue(images));
}

int GetListItemImage(const QTreeWidgetItem* item)
{
    if (!item)
        return -1;
    QVariant image = item->data(0, kImageRole);
    return image.isValid() ? image.toInt() : -1;
}

void AddListItem(QTreeWidget* list, int item, int subitem, const std::string& text, int image)
{
    if (!list || item < 0 || subitem < 0 || subitem >= list->columnCount())
        return;
    const QString cell = CutText(text);
    if (subitem == 0) {
        auto* row = new QTreeWidgetItem;
        row->setText(0, cell);
        row->setData(0, kImageRole, image);
        const auto images = list->property(kImageListProperty).value<QList<QIcon>>();
        if (image >= 0 && image < images.size())
            row->setIcon(0, images.at(image));
        // In a list of 3 rows, item 7 goes in at index 3, so a row's index can differ from the one
        // asked for.
        list->insertTopLevelItem(std::min(item, list->topLevelItemCount()), row);
    } else if (QTreeWidgetItem* row = list->topLevelItem(item)) {
        row->setText(subitem, cell);
    }
    const int wanted = list->fontMetrics().horizontalAdvance(cell) + kColumnPadding;
    if (list->columnWidth(subitem) < wanted)
        list->setColumnWidth(subitem, wanted);
}

int GetSelectedListItem(QTreeWidget* list)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->isSelected())
            return i;
    }
    return -1;
}
