/*
 * Resizes one control of a dialog to a skin object's rectangle, keeping an edge or the centre of
 * its old place. The object is opened in the skin kit just to copy its rectangle, and is closed on
 * each path after that.
 */
#include "foundation/gui/SkinMagicTools.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "foundation/Trace.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/SkinKit.h"

bool SkinMagicTools::AlignControlToSkin(QWidget* dialog, int controlId, const std::string& objectName,
                                        int horizontal, int vertical)
{
    if (!dialog)
        return false;
    QWidget* control = FindControl(dialog, controlId);
    if (!control) {
        TraceMessage("AlignControlToSkin: no control %d for skin object %s", controlId, objectName.c_str());
        return false;
    }
    skinkit::ObjectHandle object = skinkit::OpenObject(objectName);
    if (!object)
        return true;
    SkinRect skinRect;
    if (!skinkit::GetObjectRect(object, &skinRect, nullptr)) {
        skinkit::CloseObject(object);
        return true;
    }

    // The control may sit in a container; the modes work on the dialog's
    // client coordinates.
    const QRect old(control->mapTo(dialog, QPoint(0, 0)), control->size());
    // Only the rectangle's size counts; its own position in the skin is ignored.
    const int w = skinRect.right - skinRect.left;
    const int h = skinRect.bottom - skinRect.top;
    const int oldRight = old.x() + old.width();
    const int oldBottom = old.y() + old.height();

    int left;
    switch (horizontal) {
    case kAlignRight: left = oldRight - w; break;
    case kAlignLeft: left = old.x(); break;
    // Each half is cut to a whole pixel by itself: x 10 and width 75 with w 50 give 10 + 37 - 25 =
    // 22.
    default: left = old.x() + old.width() / 2 - w / 2; break;
    }
    int top;
    switch (vertical) {
    case kAlignTop: top = old.y(); break;
    case kAlignBottom: top = oldBottom - h; break;
    default: top = old.y() + old.height() / 2 - h / 2; break;
    }

    QPoint place(left, top);
    // setGeometry takes the parent's coordinates, so a control inside a container needs the place
    // mapped back from the dialog's.
    if (QWidget* parent = control->parentWidget(); parent && parent != dialog)
        place = parent->mapFrom(dialog, place);
    control->setGeometry(place.x(), place.y(), w, h);
    control->update();
    skinkit::CloseObject(object);
    return true;
}
