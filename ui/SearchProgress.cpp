#include "ui/SearchProgress.h"

#include <algorithm>

#include <QPainter>

SearchProgress::SearchProgress(QWidget* parent) : QWidget(parent), m_background(palette().color(QPalette::Button))
{
    // Every pixel is painted here, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SearchProgress::SetBoxCount(int count)
{
    // Below four the width formula divides by zero or less.
    if (count < 4)
        return;
    m_count = count;
    SizeBoxes();
}

// A page sets the count before its layout has given the control its width.
void SearchProgress::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SizeBoxes();
}

void SearchProgress::SizeBoxes()
{
    if (m_count == 0)
        return;
    m_boxWidth = width() / (m_count - 3) - 4;
    m_boxHeight = height() - 6;
}

void SearchProgress::Step()
{
    if (m_count == 0)
        return;
    if (m_position >= m_count)
        m_direction = 1;
    else if (m_position <= 1)
        m_direction = 0;
    m_position += m_direction == 0 ? 1 : -1;
    update();
}

void SearchProgress::SetBoxColour(const QColor& colour)
{
    m_boxColour = colour;
    update();
}

void SearchProgress::SetBackgroundColour(const QColor& colour)
{
    m_background = colour;
    update();
}

int SearchProgress::FirstDrawnBox() const { return std::max(m_position - 3, 0); }

int SearchProgress::LastDrawnBox() const { return std::min(m_position + 3, m_count); }

QList<QRect> SearchProgress::BoxRects() const
{
    // Right and bottom are exclusive edges here, as the drawing counts them.
    const int right = width();
    QList<QRect> boxes;
    int x = m_boxWidth * FirstDrawnBox() + 4;
    for (int box = FirstDrawnBox(); box < LastDrawnBox(); ++box) {
        const int end = std::min(x + m_boxWidth, right - 4);
        if (end > x)
            boxes.append(QRect(x, 3, end - x, m_boxHeight));
        x = end + 4;
    }
    return boxes;
}

void SearchProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int right = width();
    const int bottom = height();
    painter.fillRect(rect(), m_background);
    // The sunken border.
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(1, bottom - 1, 1, 1);
    painter.drawLine(1, 1, right, 1);
    painter.setPen(Qt::white);
    painter.drawLine(right - 1, 0, right - 1, bottom - 1);
    painter.drawLine(right - 1, bottom - 1, 0, bottom - 1);
    painter.setPen(Qt::black);
    painter.setBrush(m_boxColour);
    for (const QRect& box : BoxRects())
        painter.drawRect(box.adjusted(0, 0, -1, -1));
}
