#pragma once

class QFont;
class QWidget;

// Newer Windows versions draw password edits in the shell dialog font: on
// versions above 4 with a minor version other than 0, the control gets a
// copy of the dialog's font with the face "MS Shell Dlg", also handed to
// the caller in font. Elsewhere nothing changes.
void SetDialogShellFont(QWidget* dialog, QFont& font, int controlId);
