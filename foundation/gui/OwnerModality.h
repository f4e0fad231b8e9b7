#pragma once

// A modal dialog of Windows disables its owner only: the dialer and
// autostart warnings, which belong to the desktop, stay usable while a box
// of the main window waits for an answer. Qt's QDialog::exec() blocks every
// window of the application instead. From the install on, a dialog that
// runs modally and has a parent window blocks only that window (and the
// windows it belongs to); a dialog without parent stays application-modal.
// User-interface thread only.
namespace ownermodality {

void Install();

}  // namespace ownermodality
