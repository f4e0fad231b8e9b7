#pragma once

// A modal dialog of Windows disables its owner only: the dialer and
// autostart warnings, which belong to the desktop, stay usable while a box
// of the main window waits for an answer. Qt's QDialog::exec() blocks every
// window of the application instead. From the install on, a dialog that
// runs modally and has a parent window blocks only that window (and the
// windows it belongs to); a dialog without parent stays application-modal.
//
// The warnings stay above every other window, so that they are seen while
// the main window is in the tray. A modal dialog that opens while one of
// them is shown would open under it, unseen, and the program would wait
// for an answer nobody can give: it comes up above them instead, for as
// long as it is open (shown again when none is left, it is not on top).
//
// The focus that the window system gives to a window a modal dialog blocks
// goes on to that dialog, so that the keys typed reach it.
// User-interface thread only.
namespace ownermodality {

void Install();

}  // namespace ownermodality
