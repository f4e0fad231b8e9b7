/*
 * Turns clicks on two buttons and arrow keys in a line edit into steps of the number that edit
 * holds. The edit's text is the only store of the value: a step reads it through GetPos, adds to
 * it and writes it back, so typed changes need no syncing. Until SetBuddy names an edit, steps do
 * nothing.
 */
#include "ui/SpinButtonCtrl.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/DataExchange.h"

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [arrow, steps] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        // A click leaves the keyboard focus where it was, so the user can go on typing in the
        // buddy.
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, steps = steps] { StepBy(steps); });
        layout->addWidget(button);
    }
}

void CSpinButtonCtrl::SetBuddy(QLineEdit* buddy)
{
    if (m_buddy)
        m_buddy->removeEventFilter(this);
    m_buddy = buddy;
    if (!m_buddy)
        return;
    m_buddy->installEventFilter(this);
    setFixedHeight(m_buddy->sizeHint().height());
    for (QToolButton* button : findChildren<QToolButton*>()) {
        button->setMinimumHeight(0);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

bool CSpinButtonCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepBy(key == Qt::Key_Up ? 1 : -1);
            // True ends the key here; the edit does not see it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSpinButtonCtrl::SetRange(int lower, int upper)
{
    // The ends may come in either order. The buddy's text stays as it is until the next step.
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
}

int CSpinButtonCtrl::GetPos() const
{
    int value = m_lower;
    if (!m_buddy || !ParseDialogInt(m_buddy->text().toStdString(), value))
        return m_lower;
    return std::clamp(value, m_lower, m_upper);
}

void CSpinButtonCtrl::StepBy(int steps)
{
    if (!m_buddy)
        return;
    // Added in the wider type, so a step from the largest int cannot overflow before the clamp. In
    // the range 0 to 100, a step up from 100 gives 101 and is written as 100.
    const long long next = static_cast<long long>(GetPos()) + steps;
    m_buddy->setText(QString::number(std::clamp<long long>(next, m_lower, m_upper)));
}
