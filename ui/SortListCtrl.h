#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QList>
#include <QTreeWidget>

class CSortHeaderCtrl;

// A report list whose rows sort by any column when its header is clicked.
// Every row keeps a copy of its texts beside a user value, so sorting
// compares plain strings without asking the control; the user value is not
// owned by the list.
class CSortListCtrl : public QTreeWidget {
    Q_OBJECT

public:
    // The sort column is this much wider, room for the header's arrow.
    static constexpr int kSortArrowRoom = 12;

    explicit CSortListCtrl(QWidget* parent = nullptr);
    ~CSortListCtrl() override;

    // "name,width;name,width..." (the last part may end without ";"): one
    // left-aligned column per part, appended; false when a part has no width.
    bool SetHeadings(std::string_view headings);
    int GetColumnCount() const { return m_columnCount; }

    // One text per column; the new row's index, -1 when the texts do not
    // match the columns.
    int AddItem(const std::vector<std::string>& texts);
    int GetItemCount() const { return topLevelItemCount(); }
    std::string GetItemText(int row, int column) const;
    void DeleteAllItems();

    // false for a row out of range.
    bool SetItemData(int row, uintptr_t value);
    uintptr_t GetItemData(int row) const;  // 0 for a row out of range

    // Icons of the rows refer to this list by index.
    void SetImageList(QList<QIcon> images);
    bool SetItemImage(int row, int image);
    int GetItemImage(int row) const;  // -1 for none

    // Scrolls to the row, selects it and, when asked, gives the list the
    // focus. 1, or -1 for a row out of range.
    int SelectItem(int row, bool focus);
    int GetSelectedItem() const;  // -1 when none

    // false while the rows were never sorted.
    bool GetSortState(int& column, bool& ascending) const;
    void Sort(int column, bool ascending);

    // Column widths saved under the profile section "ListCtrls", named by
    // the list's control id. The program only reads them.
    void LoadState();

    CSortHeaderCtrl* GetHeaderCtrl() const { return m_header; }

    // The order of two texts of a column, ascending: -1, 0 or 1. Numbers
    // (digits only, and every text of the price and speed columns) come
    // before dates (dd/mm/yyyy or dd.mm.yyyy), dates before other texts; a
    // kind taken from one text alone would not be an order.
    static int CompareItems(const std::string& t1, const std::string& t2, int column);

signals:
    // A row became selected (the list's item-changed notice with the
    // selected bit in its new state).
    void itemSelected(int row);

private:
    class Row;
    friend class Row;

    Row* RowAt(int row) const;
    void OnColumnClick(int column);
    // The width the column's rows need, as the view measures it.
    int RowsWidth(int column);

protected:
    void changeEvent(QEvent* event) override;

private:
    // What the view's measure of a column reads of its rows.
    struct ColumnRows {
        QList<QVariant> texts, icons, fonts, checks;
        bool operator==(const ColumnRows&) const = default;
    };
    struct MeasuredColumn {
        ColumnRows rows;
        int width = 0;
    };

    CSortHeaderCtrl* m_header;
    int m_columnCount = 0;
    int m_sortColumn = -1;
    bool m_ascending = true;
    std::vector<int> m_columnWidths;
    QList<QIcon> m_images;
    std::vector<MeasuredColumn> m_measured;  // by column
    QFont m_measuredFont;
    const QStyle* m_measuredStyle = nullptr;
    QSize m_measuredIconSize;
};
