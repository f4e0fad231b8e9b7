#include "platform/MessageBox.h"

#include <mutex>

#include "platform/Debug.h"

namespace platform {
namespace {

std::mutex g_lock;
MessageBoxDisplay& Display()
{
    static auto* d = new MessageBoxDisplay;
    return *d;
}

// What a user who only presses Enter would answer.
int DefaultAnswer(uint32_t flags)
{
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return (flags & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    case MB_ABORTRETRYIGNORE: return (flags & MB_DEFBUTTON2) ? IDRETRY : IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return (flags & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_RETRYCANCEL: return (flags & MB_DEFBUTTON2) ? IDCANCEL : IDRETRY;
    default: return IDOK;
    }
}

}  // namespace

int MessageBox(void* owner, const std::string& text, const std::string& caption, uint32_t flags)
{
    MessageBoxDisplay display;
    {
        std::lock_guard lock(g_lock);
        display = Display();
    }
    if (display)
        return display(owner, text, caption, flags);
    DebugOutput(caption + ": " + text + "\n");
    return DefaultAnswer(flags);
}

void SetMessageBoxDisplay(MessageBoxDisplay display)
{
    std::lock_guard lock(g_lock);
    Display() = std::move(display);
}

}  // namespace platform
