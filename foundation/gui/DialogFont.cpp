/*
 * Gives the control with the id the dialog's own font with only the face changed; the caller's
 * font is set even when no control matches.
 */
#include "foundation/gui/DialogFont.h"

#include <QFont>
#include <QWidget>

#include "foundation/gui/ControlId.h"
#include "platform/OsVersion.h"

void SetDialogShellFont(QWidget* dialog, QFont& font, int controlId)
{
    auto version = platform::GetOsVersion();
    if (!dialog || version.major <= 4 || version.minor == 0)
        return;
    font = dialog->font();
    font.setFamily(kShellDialogFace);
    if (QWidget* control = FindControl(dialog, controlId))
        control->setFont(font);
}
