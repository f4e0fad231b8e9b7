#include "ui/SortHeaderCtrl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <QEvent>
#include <QPainter>

namespace {

constexpr int kArrowWidth = 9;
constexpr int kArrowHeight = 5;
constexpr int kArrowMargin = 4;

// The arrows are drawn in black on white and shown with black as the grey
// of disabled text and white transparent, so draw them that way directly.
QPixmap MakeArrow(bool pointsUp)
{
    QPixmap arrow(kArrowWidth, kArrowHeight);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    painter.setPen(QColor(128, 128, 128));
    for (int row = 0; row < kArrowHeight; ++row) {
        const int half = pointsUp ? row : kArrowHeight - 1 - row;
        painter.drawLine(kArrowWidth / 2 - half, row, kArrowWidth / 2 + half, row);
    }
    return arrow;
}

void AppendInt32(std::string& stream, int32_t value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    stream.append(bytes, sizeof value);
}

int32_t ReadInt32(std::string_view stream, size_t index)
{
    int32_t value = 0;
    std::memcpy(&value, stream.data() + index * sizeof value, sizeof value);
    return value;
}

}  // namespace

CSortHeaderCtrl::CSortHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSortIndicatorShown(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CSortHeaderCtrl::SetSortArrow(int column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    if (m_arrows.empty())
        m_arrows = {MakeArrow(true), MakeArrow(false)};
    m_itemImages.assign(static_cast<size_t>(std::max(count(), 0)), kNoArrow);
    if (column >= 0 && column < count())
        m_itemImages[static_cast<size_t>(column)] = ascending ? kAscendingArrow : kDescendingArrow;
    viewport()->update();
}

int CSortHeaderCtrl::GetItemImage(int item) const
{
    if (item < 0 || static_cast<size_t>(item) >= m_itemImages.size())
        return kNoArrow;
    return m_itemImages[static_cast<size_t>(item)];
}

std::string CSortHeaderCtrl::SaveWidths() const
{
    std::string stream;
    AppendInt32(stream, count());
    for (int item = 0; item < count(); ++item)
        AppendInt32(stream, sectionSize(item));
    return stream;
}

bool CSortHeaderCtrl::LoadWidths(std::string_view stream)
{
    if (stream.size() < sizeof(int32_t) || ReadInt32(stream, 0) != count())
        return false;
    // A stream cut short would leave columns half restored; take all or none.
    if (stream.size() < sizeof(int32_t) * (static_cast<size_t>(count()) + 1))
        return false;
    for (int item = 0; item < count(); ++item)
        resizeSection(item, std::max(ReadInt32(stream, static_cast<size_t>(item) + 1), 0));
    return true;
}

void CSortHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The style leaves the painter clipped to nothing once the section is drawn.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const int image = GetItemImage(logicalIndex);
    if (image == kNoArrow || m_arrows.empty())
        return;
    const QPixmap& arrow = m_arrows[static_cast<size_t>(image)];
    const int x = rect.right() - kArrowMargin - arrow.width();
    if (x <= rect.left())
        return;
    painter->drawPixmap(x, rect.center().y() - arrow.height() / 2, arrow);
}

// The view asks for the size of every section again at each change of any
// of them (some forty times while a list gets its columns and first rows),
// and each measure lays the text out anew: a section's contents are
// measured again only when something the measure reads has changed.
QSize CSortHeaderCtrl::MeasuredSection(int logicalIndex) const
{
    ensurePolished();
    const QAbstractItemModel* source = model();
    if (!source)
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    if (m_measuredStyle != style() || m_measuredFont != font()) {
        m_measured.clear();
        m_measuredStyle = style();
        m_measuredFont = font();
    }
    SectionContents contents;
    contents.sizeHint = source->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
    contents.font = source->headerData(logicalIndex, orientation(), Qt::FontRole);
    contents.text = source->headerData(logicalIndex, orientation(), Qt::DisplayRole);
    contents.decoration = source->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    contents.sortIndicator = isSortIndicatorShown();
    // A picture cannot be compared: measured each time.
    const bool comparable = !contents.decoration.isValid();
    if (comparable) {
        for (const Measured& measured : m_measured) {
            if (measured.contents == contents)
                return measured.size;
        }
    }
    const QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (comparable) {
        constexpr size_t kKept = 64;
        if (m_measured.size() >= kKept)
            m_measured.clear();
        m_measured.push_back({std::move(contents), size});
    }
    return size;
}

void CSortHeaderCtrl::changeEvent(QEvent* event)
{
    // A style sheet or palette may change what a measure gives.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        m_measured.clear();
    QHeaderView::changeEvent(event);
}

QSize CSortHeaderCtrl::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = MeasuredSection(logicalIndex);
    if (GetItemImage(logicalIndex) != kNoArrow)
        size.rwidth() += kArrowWidth + kArrowMargin;
    return size;
}
