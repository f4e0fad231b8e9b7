/*
 * Ties an object to a window handle for its lifetime: construction registers it with the calling
 * thread's queue, and destruction or an earlier DestroyWindow retires the handle. The other
 * methods pass the handle on to the window table or the message and timer functions, and posting,
 * sending and timers fail quietly once it is null.
 */
#include "platform/MessageTarget.h"

#include "platform/MessageCore.h"
#include "platform/RemoteWindows.h"

namespace platform {

MessageTarget::MessageTarget(Kind kind) : m_hwnd(detail::AddWindow(this, kind == Kind::TopLevel)) {}

MessageTarget::~MessageTarget() { DestroyWindow(); }

void MessageTarget::OnShowRequest(int /*showCommand*/) {}

void MessageTarget::DestroyWindow()
{
    if (!m_hwnd)
        return;
    detail::RemoveWindow(m_hwnd);
    // Clearing the handle makes a second call, such as the destructor's, do nothing.
    m_hwnd = HWND{};
}

void MessageTarget::SetWindowText(const std::string& title)
{
    detail::SetWindowTitle(m_hwnd, title);
    auto rec = detail::FindWindowRecord(m_hwnd);
    // Only a top-level window with a title is listed for other processes.
    if (rec && rec->topLevel && !title.empty())
        detail::PublishProcessWindows();
}

std::string MessageTarget::GetWindowText() const
{
    auto rec = detail::FindWindowRecord(m_hwnd);
    return rec ? rec->title : std::string();
}

void MessageTarget::SetClassName(const std::string& className) { detail::SetWindowClass(m_hwnd, className); }

bool MessageTarget::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return m_hwnd && platform::PostMessage(m_hwnd, msg, wParam, lParam);
}

LRESULT MessageTarget::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return m_hwnd ? platform::SendMessage(m_hwnd, msg, wParam, lParam) : 0;
}

UINT_PTR MessageTarget::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    return m_hwnd ? platform::SetTimer(m_hwnd, id, elapseMs, proc) : 0;
}

bool MessageTarget::KillTimer(UINT_PTR id) { return m_hwnd && platform::KillTimer(m_hwnd, id); }

}  // namespace platform
