#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Message boxes with the Windows style flags and results. Shown with Qt where
// a display is (the GUI part registers itself), answered from a script file
// and logged under PLATFORM_ROOT in tests; with no GUI the text also goes to
// standard error.
//
// The script, "msgbox.answers" under PLATFORM_ROOT, holds one answer per line:
// the answer (OK, CANCEL, ABORT, RETRY, IGNORE, YES, NO, with or without
// "ID", any case, or its number), optionally followed by a blank and a text
// fragment. A box takes the first line whose fragment occurs in its text or
// caption (a line without fragment fits any box) and that line is used up.
// Lines starting with '#' are comments. A box no line fits is shown as usual.
// Every box, answered however, is appended to "msgbox.log" under PLATFORM_ROOT.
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

// The GUI part installs the function that really shows a box. It answers 0
// when it cannot show one (no usable display); the box then goes to standard
// error and gets its default answer.
using MessageBoxDisplay = std::function<int(void* owner, const std::string& text, const std::string& caption,
                                            uint32_t flags)>;
void SetMessageBoxDisplay(MessageBoxDisplay display);

// What a user who only presses Enter answers: the default button of the type.
int DefaultMessageBoxAnswer(uint32_t flags);

// "IDYES" for IDYES; the number for anything else. The parse takes the names
// with or without "ID" in any case, or a number; none for anything else.
std::string MessageBoxAnswerName(int answer);
std::optional<int> ParseMessageBoxAnswer(const std::string& text);

std::filesystem::path MessageBoxAnswersFile();
std::filesystem::path MessageBoxLogFile();

// One line of the log. `source` tells how the box was answered:
// "script", "display" or "default".
struct LoggedMessageBox {
    std::string caption;
    std::string text;
    uint32_t flags = 0;
    int answer = 0;
    std::string source;
};
std::vector<LoggedMessageBox> ReadMessageBoxLog();

}  // namespace platform
