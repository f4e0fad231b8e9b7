#include "foundation/gui/ControlId.h"

#include <QVariant>
#include <QWidget>

void SetControlId(QWidget* control, int controlId) { control->setProperty(kControlIdProperty, controlId); }

QWidget* FindControl(QWidget* window, int controlId)
{
    if (!window)
        return nullptr;
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // A dialog the window keeps as a child has controls of its own,
        // often with the same ids; they are not the window's.
        if (child->window() != window->window())
            continue;
        QVariant id = child->property(kControlIdProperty);
        if (id.isValid() && id.toInt() == controlId)
            return child;
    }
    return nullptr;
}
