#pragma once

#include <string>

#include <QIcon>
#include <QList>

class QTreeWidget;
class QTreeWidgetItem;

// A report-style list view is a QTreeWidget here. Its small image list is
// kept with the list; items refer to it by index, as list-view items do.
void SetListImageList(QTreeWidget* list, const QList<QIcon>& images);
// The image index an item was inserted with, -1 for none.
int GetListItemImage(const QTreeWidgetItem* item);

// Subitem 0 inserts a new row at `item` (appended when past the end) with
// the text and image; any other subitem sets the text of that cell of row
// `item`. The column is then widened to fit the text, never narrowed.
// Texts longer than 511 characters are cut.
void AddListItem(QTreeWidget* list, int item, int subitem, const std::string& text, int image);

// The index of the first selected row, -1 when none is selected.
int GetSelectedListItem(QTreeWidget* list);
