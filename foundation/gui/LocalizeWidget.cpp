/*
 * Lets the dialog localisation of KelpoStrings work on Qt windows. The QWidget overload wraps the
 * window in an adapter and hands it to the overload that takes the adapter; the adapter turns each
 * control id into a child widget through FindControl and sets the text in the way that kind of
 * widget needs.
 */
#include "foundation/KelpoStrings.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include "foundation/gui/ControlId.h"

namespace {

// The controls of a Qt window as dialog localisation sees them.
class WidgetControls : public DialogControls {
public:
    explicit WidgetControls(QWidget* window) : m_window(window) {}

    void SetTitle(const std::string& text) override { m_window->setWindowTitle(QString::fromStdString(text)); }

    void SetControlText(int controlId, const std::string& text) override
    {
        QWidget* control = FindControl(m_window, controlId);
        QString qtext = QString::fromStdString(text);
        // A qobject_cast of null gives null, so an id without a control falls through every branch
        // and its text is dropped.
        if (auto* label = qobject_cast<QLabel*>(control))
            label->setText(qtext);
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->setText(qtext);
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(qtext);
        else if (auto* group = qobject_cast<QGroupBox*>(control))
            group->setTitle(qtext);
        else if (control)
            control->setWindowTitle(qtext);
    }

    void AddComboString(int controlId, const std::string& text) override
    {
        if (auto* combo = qobject_cast<QComboBox*>(FindControl(m_window, controlId)))
            combo->addItem(QString::fromStdString(text));
    }

    void AddListString(int controlId, const std::string& text) override
    {
        if (auto* list = qobject_cast<QListWidget*>(FindControl(m_window, controlId)))
            list->addItem(QString::fromStdString(text));
    }

private:
    QWidget* m_window;
};

}  // namespace

void KelpoStrings::LocalizeDialog(QWidget* window, const std::string& section) const
{
    if (!window)
        return;
    // The adapter lives only for this call; its type picks the other overload, so the call below
    // does not recurse.
    WidgetControls controls(window);
    LocalizeDialog(controls, section);
}
