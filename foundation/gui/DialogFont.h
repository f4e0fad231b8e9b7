#pragma once

class QFont;
class QWidget;

// The faces the windows are laid out in, named as their Windows templates
// name them: the main window's and the wizard's, and the shell dialog font
// of the later dialogs. fontconfig stands in its own choice for either.
inline constexpr char kWindowFace[] = "MS Sans Serif";
inline constexpr char kShellDialogFace[] = "MS Shell Dlg";

// Newer Windows versions draw password edits in the shell dialog font: on
// versions above 4 with a minor version other than 0, the control gets a
// copy of the dialog's font with the face "MS Shell Dlg", also handed to
// the caller in font. Elsewhere nothing changes.
void SetDialogShellFont(QWidget* dialog, QFont& font, int controlId);
