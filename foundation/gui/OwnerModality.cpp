#include "foundation/gui/OwnerModality.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QList>
#include <QPointer>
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

// Whether a modal window that neither is the window nor owns it blocks it,
// as Qt decides it: an application-modal one blocks every window, a
// window-modal one those of its family (the window it belongs to, that
// one's owners, and every other window of theirs).
bool Blocks(QWindow* modal, QWindow* window)
{
    if (modal->modality() == Qt::ApplicationModal)
        return true;
    for (QWindow* each = window; each; each = each->parent(QWindow::IncludeTransients)) {
        if (each->isAncestorOf(modal, QWindow::IncludeTransients))
            return true;
    }
    return false;
}

class OwnerModality : public QObject {
public:
    OwnerModality()
    {
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, this,
                         [this](QWindow* focus) { PassFocusOn(focus); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && watched->isWidgetType())
            m_modal.removeAll(watched);
        // Every run of exec() asks for application modality anew; the show
        // event comes before the window is mapped, when the modality still
        // decides what the dialog blocks.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && dialog->windowModality() != Qt::NonModal) {
            m_modal.removeAll(dialog);
            m_modal.removeAll(nullptr);
            m_modal.prepend(dialog);
        }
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

private:
    // The window system may hand the focus to a window that a modal dialog
    // blocks: a window manager falls back to the owner when a box of it
    // closes, and its late offer of the focus to the owner is taken by Qt
    // itself. Qt then passes the focus on to the dialog, but not for a
    // window-modal one on its own owner (it takes the owner for what blocks
    // it): its focus stays on the blocked window, which drops every key,
    // while the window manager shows the dialog active, and the dialog
    // takes no key until a click. The dialog is asked for the focus, as Qt
    // does for an application-modal one.
    void PassFocusOn(QWindow* focus)
    {
        if (!focus || focus->type() == Qt::Popup || focus->type() == Qt::ToolTip)
            return;
        for (const QPointer<QWidget>& dialog : std::as_const(m_modal)) {
            QWindow* modal = dialog && dialog->isVisible() ? dialog->windowHandle() : nullptr;
            if (!modal || modal->modality() == Qt::NonModal)
                continue;
            // The newest first, as Qt looks: one that is the focus or owns
            // it leaves the focus where it is.
            if (modal == focus || modal->isAncestorOf(focus, QWindow::IncludeTransients))
                return;
            if (Blocks(modal, focus)) {
                // Not the widget's activateWindow(): it counts a window
                // as active while its owner has the focus, and asks nothing.
                modal->requestActivate();
                return;
            }
        }
    }

    QList<QPointer<QWidget>> m_modal;  // the modal dialogs shown, the newest first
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
