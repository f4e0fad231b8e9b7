#include "foundation/gui/OwnerModality.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWindow>

namespace ownermodality {
namespace {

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
