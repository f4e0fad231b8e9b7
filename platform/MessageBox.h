#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Message boxes with the Windows style flags and results. Shown with Qt where
// a display is (the GUI part registers itself), answered from a script file
// and logged under PLATFORM_ROOT in tests; with no GUI the text also goes to
// standard error.
namespace platform {

enum MessageBoxFlags : uint32_t {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x0,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_APPLMODAL = 0x0,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000,
};

enum MessageBoxResult : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// owner: the QWidget* of the owning window, or null for an owner-less box.
int MessageBox(void* owner, const std::string& text, const std::string& caption, uint32_t flags);

// The GUI part installs the function that really shows a box.
using MessageBoxDisplay = std::function<int(void* owner, const std::string& text, const std::string& caption,
                                            uint32_t flags)>;
void SetMessageBoxDisplay(MessageBoxDisplay display);

}  // namespace platform
