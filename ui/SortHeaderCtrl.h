#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QHeaderView>
#include <QPixmap>
#include <QVariant>

// The header of a sortable list: it marks the sort column with an arrow on
// the right of its text, and gives its column widths as a stream (the count,
// then each width, 32-bit ints) that a saved profile can bring back.
class CSortHeaderCtrl : public QHeaderView {
    Q_OBJECT

public:
    // The images of the arrow image list.
    enum ArrowImage { kNoArrow = -1, kAscendingArrow = 0, kDescendingArrow = 1 };

    explicit CSortHeaderCtrl(QWidget* parent = nullptr);

    void SetSortArrow(int column, bool ascending);
    int GetSortColumn() const { return m_sortColumn; }
    bool IsAscending() const { return m_ascending; }
    // The arrow image an item shows, kNoArrow for a text-only item.
    int GetItemImage(int item) const;

    std::string SaveWidths() const;
    // Applies the widths only when the stream holds one per item; false
    // (nothing changed) otherwise.
    bool LoadWidths(std::string_view stream);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void changeEvent(QEvent* event) override;

private:
    // What a section's measure reads, beside the header's font and style.
    struct SectionContents {
        QVariant sizeHint, font, text, decoration;
        bool sortIndicator = false;
        bool operator==(const SectionContents&) const = default;
    };
    struct Measured {
        SectionContents contents;
        QSize size;
    };
    QSize MeasuredSection(int logicalIndex) const;

    mutable std::vector<Measured> m_measured;
    mutable QFont m_measuredFont;
    mutable const QStyle* m_measuredStyle = nullptr;
    int m_sortColumn = -1;
    bool m_ascending = true;
    std::vector<QPixmap> m_arrows;  // empty until a column is marked
    std::vector<int> m_itemImages;
};
