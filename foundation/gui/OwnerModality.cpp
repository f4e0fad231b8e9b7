#include "foundation/gui/OwnerModality.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace ownermodality {
namespace {

// A dialog shown that stays above the other windows (not the one asked about).
bool OtherDialogOnTop(const QWidget* self)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != self && widget->isVisible() && qobject_cast<QDialog*>(widget) &&
            (widget->windowFlags() & Qt::WindowStaysOnTopHint))
            return true;
    }
    return false;
}

class OwnerModality : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every run of exec() asks for application modality anew; the show
        // event comes before the window is mapped, when the modality still
        // decides what the dialog blocks.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && dialog->parentWidget() &&
            dialog->windowModality() == Qt::ApplicationModal) {
            dialog->setWindowModality(Qt::WindowModal);
            // The window exists by now with the modality of exec(); the
            // widget does not pass a change on while it stays modal.
            if (QWindow* window = dialog->windowHandle())
                window->setModality(Qt::WindowModal);
        }
        // On the native window only, before it is mapped: the widget's own
        // flags, which a change would make it show anew, stay as they are.
        if (dialog && dialog->isWindow() && dialog->windowModality() != Qt::NonModal &&
            !(dialog->windowFlags() & Qt::WindowStaysOnTopHint)) {
            const bool onTop = OtherDialogOnTop(dialog);
            if (QWindow* window = dialog->windowHandle())
                window->setFlag(Qt::WindowStaysOnTopHint, onTop);
            // A window manager puts a new window that does not take the
            // focus under the one that has it (the warning): once mapped,
            // the box is raised and asks for the focus.
            if (onTop)
                QTimer::singleShot(0, dialog, [dialog] {
                    dialog->raise();
                    dialog->activateWindow();
                });
        }
        return false;
    }
};

}  // namespace

void Install()
{
    static OwnerModality* filter = nullptr;
    if (!filter && qApp) {
        filter = new OwnerModality;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

}  // namespace ownermodality
