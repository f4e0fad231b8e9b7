#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

// The setup wizard's busy indicator: a run of up to six boxes that sweeps
// left and right, one step per call, while devices are searched or tested.
class SearchProgress : public QWidget {
    Q_OBJECT
public:
    explicit SearchProgress(QWidget* parent = nullptr);

    // Four or more; fewer leave the count as it was. Sizes the boxes to the
    // control, and again whenever the control changes its size.
    void SetBoxCount(int count);
    void Step();
    void SetBoxColour(const QColor& colour);
    void SetBackgroundColour(const QColor& colour);

    int GetBoxCount() const { return m_count; }
    int GetPosition() const { return m_position; }
    // Indexes [first, last) of the boxes drawn at the current position.
    int FirstDrawnBox() const;
    int LastDrawnBox() const;
    // The rectangles of the boxes drawn now, in client coordinates.
    QList<QRect> BoxRects() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SizeBoxes();

    int m_boxWidth = 0;
    int m_boxHeight = 0;
    int m_count = 0;
    int m_position = 1;
    int m_direction = 0;  // 0 forward, 1 backward
    QColor m_background;
    QColor m_boxColour{0, 128, 0};
};
