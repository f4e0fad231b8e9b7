#pragma once

#include <string>

#include "platform/Messages.h"
#include "platform/Timers.h"

// Anything that receives window messages: the Qt windows of the program (a
// QWidget class derives from this as well) and headless objects alike.
//
// A target gets its handle when it is made and belongs to the thread that
// made it: its messages and timers are handled there, and it must be
// destroyed there. The destructor (or an earlier DestroyWindow) retires the
// handle, kills its timers and drops what is still queued for it; a handle is
// never given out again.
//
// A top-level target with a non-empty title is published: other processes of
// the same user find it by title (FindWindow, EnumWindows), post or send it
// messages, and ask it to come to the front (OnShowRequest).
namespace platform {

class MessageTarget {
public:
    enum class Kind { Child, TopLevel };

    explicit MessageTarget(Kind kind = Kind::Child);
    virtual ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    // Handles a message; numbers and parameters as the sender gave them.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    // Another process asked this window to show itself (SW_RESTORE and the
    // like) or to come to the front; on the owner thread. Nothing by default.
    virtual void OnShowRequest(int showCommand);

    HWND GetSafeHwnd() const { return m_hwnd; }
    void DestroyWindow();

    void SetWindowText(const std::string& title);
    std::string GetWindowText() const;
    void SetClassName(const std::string& className);

    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
    bool KillTimer(UINT_PTR id);

private:
    HWND m_hwnd{};
};

}  // namespace platform
