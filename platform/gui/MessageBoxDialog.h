#pragma once

#include <cstdint>
#include <string>

class QMessageBox;
class QWidget;

// The Qt face of platform::MessageBox. GUI programs call
// InstallGuiMessageBoxes once their QApplication exists; from then on boxes
// are shown with QMessageBox, unless the script of the test hook answers
// them or the platform has no screen a user could see (offscreen, minimal),
// where the text goes to standard error and the box takes its default answer.
namespace platform {

void InstallGuiMessageBoxes();

// Shows the box and waits for the answer (IDOK, IDYES, ...). Widgets live on
// the thread of the QApplication, so a call from another thread is carried
// there and waits until the box is closed. 0 without a QApplication.
int ShowMessageBoxDialog(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags);

// The box the flags describe, not yet shown: the buttons of the type with
// the Windows answers as their "answer" property, the icon, the default
// button, and the modality (system-modal and top-most boxes stay on top).
QMessageBox* BuildMessageBoxDialog(QWidget* owner, const std::string& text, const std::string& caption,
                                   uint32_t flags);

// Closes a box of BuildMessageBoxDialog with the answer that declines:
// Cancel, else No, else Abort, else OK. Closing it without a button would
// answer a box that has no Cancel with its default button, often Yes. False
// (and the box left open) for any other message box.
bool DeclineMessageBoxDialog(QMessageBox* box);

}  // namespace platform
