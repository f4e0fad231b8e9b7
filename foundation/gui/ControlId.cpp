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
        QVariant id = child->property(kControlIdProperty);
        if (id.isValid() && id.toInt() == controlId)
            return child;
    }
    return nullptr;
}
