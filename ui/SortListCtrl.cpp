#include "ui/SortListCtrl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEvent>
#include <QIcon>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QVariant>

#include "foundation/RegistryDeprecated.h"
#include "foundation/gui/ControlId.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "ui/SortHeaderCtrl.h"

namespace {

// The price and speed columns hold "1,48 Ct" and "0 unbek.": numbers
// followed by a unit, never anything else.
constexpr int kPriceColumn = 1;
constexpr int kSpeedColumn = 2;

enum class TextKind { Number, Date, Text };

bool IsDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsDate(std::string_view text, char separator)
{
    if (text.size() != 10 || text[2] != separator || text[5] != separator)
        return false;
    return IsDigits(text.substr(0, 2)) && IsDigits(text.substr(3, 2)) && IsDigits(text.substr(6, 4));
}

TextKind KindOf(std::string_view text, int column)
{
    if (IsDigits(text) || column == kPriceColumn || column == kSpeedColumn)
        return TextKind::Number;
    if (IsDate(text, '/') || IsDate(text, '.'))
        return TextKind::Date;
    return TextKind::Text;
}

double NumberOf(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    const double value = platform::LeadingDouble(text);
    return std::isnan(value) ? 0.0 : value;
}

// yyyymmdd of dd/mm/yyyy or dd.mm.yyyy.
int DateKeyOf(std::string_view text)
{
    auto number = [&](size_t pos, size_t length) { return platform::LeadingInt(text.substr(pos, length)); };
    return number(6, 4) * 10000 + number(3, 2) * 100 + number(0, 2);
}

template <typename T>
int Order(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// A row with the copies of its texts and its user value.
class CSortListCtrl::Row : public QTreeWidgetItem {
public:
    explicit Row(std::vector<std::string> texts) : m_texts(std::move(texts))
    {
        for (size_t column = 0; column < m_texts.size(); ++column)
            setText(static_cast<int>(column), QString::fromStdString(m_texts[column]));
    }

    const std::string& Text(int column) const
    {
        static const std::string none;
        return column >= 0 && static_cast<size_t>(column) < m_texts.size() ? m_texts[static_cast<size_t>(column)]
                                                                          : none;
    }

    // The model sorts by this, and for a descending order asks it with the
    // two rows swapped.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto* list = static_cast<const CSortListCtrl*>(treeWidget());
        const int column = list ? list->m_sortColumn : 0;
        return CompareItems(Text(column), static_cast<const Row&>(other).Text(column), column) < 0;
    }

    uintptr_t userValue = 0;
    int image = -1;

private:
    std::vector<std::string> m_texts;
};

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTreeWidget(parent), m_header(new CSortHeaderCtrl(this))
{
    setHeader(m_header);
    // Qt repaints the columns whose width changed a turn of the loop later,
    // also for a list whose widths were set before its window was shown:
    // the first paint already draws them, so for a hidden list the second
    // paint of all its rows is left out and only the scroll range follows.
    disconnect(m_header, SIGNAL(sectionResized(int, int, int)), this, SLOT(columnResized(int, int, int)));
    connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int oldSize, int newSize) {
        if (isVisible())
            columnResized(column, oldSize, newSize);
        else
            updateGeometries();
    });
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view's own sorting would sort on every insert, and switching it
    // off also makes the header unclickable.
    setSortingEnabled(false);
    m_header->setSectionsClickable(true);
    connect(m_header, &QHeaderView::sectionClicked, this, &CSortListCtrl::OnColumnClick);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                for (const QModelIndex& index : selected.indexes()) {
                    if (index.column() == 0 && !index.parent().isValid())
                        emit itemSelected(index.row());
                }
            });
}

CSortListCtrl::~CSortListCtrl() = default;

bool CSortListCtrl::SetHeadings(std::string_view headings)
{
    m_columnWidths.clear();
    size_t start = 0;
    while (start < headings.size()) {
        size_t end = headings.find(';', start);
        if (end == std::string_view::npos)
            end = headings.size();
        const std::string_view part = headings.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        const size_t comma = part.find(',');
        if (comma == std::string_view::npos)
            return false;
        const int width = platform::LeadingInt(part.substr(comma + 1));
        m_columnWidths.push_back(width);
        setColumnCount(m_columnCount + 1);
        headerItem()->setText(m_columnCount, QString::fromUtf8(part.data(), static_cast<qsizetype>(comma)));
        headerItem()->setTextAlignment(m_columnCount, Qt::AlignLeft | Qt::AlignVCenter);
        setColumnWidth(m_columnCount, width);
        ++m_columnCount;
    }
    return true;
}

int CSortListCtrl::AddItem(const std::vector<std::string>& texts)
{
    if (m_columnCount == 0 || texts.size() != static_cast<size_t>(m_columnCount))
        return -1;
    addTopLevelItem(new Row(texts));
    return topLevelItemCount() - 1;
}

CSortListCtrl::Row* CSortListCtrl::RowAt(int row) const
{
    return row >= 0 && row < topLevelItemCount() ? static_cast<Row*>(topLevelItem(row)) : nullptr;
}

std::string CSortListCtrl::GetItemText(int row, int column) const
{
    const Row* item = RowAt(row);
    return item ? item->Text(column) : std::string();
}

void CSortListCtrl::DeleteAllItems() { clear(); }

bool CSortListCtrl::SetItemData(int row, uintptr_t value)
{
    Row* item = RowAt(row);
    if (!item)
        return false;
    item->userValue = value;
    return true;
}

uintptr_t CSortListCtrl::GetItemData(int row) const
{
    const Row* item = RowAt(row);
    return item ? item->userValue : 0;
}

void CSortListCtrl::SetImageList(QList<QIcon> images) { m_images = std::move(images); }

bool CSortListCtrl::SetItemImage(int row, int image)
{
    Row* item = RowAt(row);
    if (!item)
        return false;
    item->image = image;
    item->setIcon(0, image >= 0 && image < m_images.size() ? m_images.at(image) : QIcon());
    return true;
}

int CSortListCtrl::GetItemImage(int row) const
{
    const Row* item = RowAt(row);
    return item ? item->image : -1;
}

int CSortListCtrl::SelectItem(int row, bool focus)
{
    Row* item = RowAt(row);
    if (!item)
        return -1;
    scrollToItem(item);
    setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (focus)
        setFocus(Qt::OtherFocusReason);
    return 1;
}

int CSortListCtrl::GetSelectedItem() const
{
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (topLevelItem(row)->isSelected())
            return row;
    }
    return -1;
}

bool CSortListCtrl::GetSortState(int& column, bool& ascending) const
{
    if (m_sortColumn < 0)
        return false;
    column = m_sortColumn;
    ascending = m_ascending;
    return true;
}

void CSortListCtrl::Sort(int column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    // The widths were made for a smaller font: a column is never narrower
    // than its rows (icon and text), which would show them cut to "...".
    for (int i = 0; i < static_cast<int>(m_columnWidths.size()) && i < m_columnCount; ++i)
        setColumnWidth(i, std::max(m_columnWidths[static_cast<size_t>(i)] + (i == column ? kSortArrowRoom : 0),
                                   RowsWidth(i)));
    m_header->SetSortArrow(column, ascending);
    // The model's sort is stable and keeps selection and current row.
    sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Every refill sorts, and the view's measure lays out each row's text of
// the column again: the rows a column was measured with are kept, and the
// column is measured again only when they, the font or the style changed.
int CSortListCtrl::RowsWidth(int column)
{
    ensurePolished();
    if (m_measuredStyle != style() || m_measuredFont != font() || m_measuredIconSize != iconSize()) {
        m_measured.clear();
        m_measuredStyle = style();
        m_measuredFont = font();
        m_measuredIconSize = iconSize();
    }
    ColumnRows rows;
    bool comparable = topLevelItemCount() > 0;
    for (int row = 0; comparable && row < topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = topLevelItem(row);
        if (item->childCount() != 0 || item->isHidden()) {
            comparable = false;
            break;
        }
        rows.texts.push_back(item->data(column, Qt::DisplayRole));
        const QVariant icon = item->data(column, Qt::DecorationRole);
        rows.icons.push_back(icon.isValid() ? QVariant(qvariant_cast<QIcon>(icon).cacheKey()) : QVariant());
        rows.fonts.push_back(item->data(column, Qt::FontRole));
        rows.checks.push_back(item->data(column, Qt::CheckStateRole));
    }
    if (!comparable)
        return sizeHintForColumn(column);
    const auto index = static_cast<size_t>(column);
    if (index < m_measured.size() && m_measured[index].rows == rows)
        return m_measured[index].width;
    const int width = sizeHintForColumn(column);
    if (m_measured.size() <= index)
        m_measured.resize(index + 1);
    m_measured[index] = {std::move(rows), width};
    return width;
}

void CSortListCtrl::changeEvent(QEvent* event)
{
    // A style sheet or palette may change what a measure gives.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        m_measured.clear();
    QTreeWidget::changeEvent(event);
}

void CSortListCtrl::OnColumnClick(int column)
{
    const bool ascending = column != m_sortColumn ? true : !m_ascending;
    const int selected = GetSelectedItem();
    QTreeWidgetItem* selectedItem = selected >= 0 ? topLevelItem(selected) : nullptr;
    Sort(column, ascending);
    if (selectedItem)
        SelectItem(indexOfTopLevelItem(selectedItem), true);
}

void CSortListCtrl::LoadState()
{
    const QVariant id = property(kControlIdProperty);
    platform::registry::Value value;
    if (platform::registry::ReadValue(platform::HKEY_CURRENT_USER, CRegistryDeprecated::UserKey() + "\\ListCtrls",
                                      std::to_string(id.isValid() ? id.toInt() : 0), value) != 0)
        return;
    if (value.type != platform::REG_BINARY || value.data.empty())
        return;
    if (m_header->LoadWidths(value.data))
        viewport()->update();
}

int CSortListCtrl::CompareItems(const std::string& t1, const std::string& t2, int column)
{
    const TextKind kind1 = KindOf(t1, column);
    const TextKind kind2 = KindOf(t2, column);
    if (kind1 != kind2)
        return Order(kind1, kind2);
    switch (kind1) {
    case TextKind::Number:
        return Order(NumberOf(t1), NumberOf(t2));
    case TextKind::Date:
        return Order(DateKeyOf(t1), DateKeyOf(t2));
    case TextKind::Text:
        break;
    }
    return Order(QString::fromStdString(t1).localeAwareCompare(QString::fromStdString(t2)), 0);
}
