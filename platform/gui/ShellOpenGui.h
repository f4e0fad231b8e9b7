#pragma once

// The Qt face of platform::ShellOpen. GUI programs call InstallGuiShellOpen
// once their QApplication exists; from then on targets are opened through
// QDesktopServices (the desktop's own association), and a file path is
// handed over as a file URL. On a window system without a desktop
// (offscreen, minimal) and without a GUI application, xdg-open is used.
namespace platform {

void InstallGuiShellOpen();

}  // namespace platform
