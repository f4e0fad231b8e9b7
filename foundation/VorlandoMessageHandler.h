#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;

// How code that is no window itself, above all the dial controller, talks to
// the main window: synchronous messages and message boxes with the
// program's title. Only the user-interface thread uses it.
class CVorlandoMessageHandler {
public:
    // Delivers a message to the main window and answers what its handler
    // returned; the main window supplies it with its own pointer.
    using DialogSender = std::function<std::intptr_t(std::uint32_t message, std::uintptr_t wParam,
                                                     std::intptr_t lParam)>;

    CVorlandoMessageHandler() = default;
    virtual ~CVorlandoMessageHandler();

    // Set by the main window after construction (not owned); null forgets it.
    void SetMainWindow(QWidget* mainWindow, DialogSender sender);
    QWidget* GetMainWindow() const { return m_mainWindow; }

    // The main window's answer; 0, and nothing sent, while no main window is set.
    std::intptr_t SendToDialog(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    void SetText(const std::string& text);
    void SetTextById(int stringId);
    const std::string& GetText() const { return m_text; }

    // The button pressed (IDOK, IDYES, ...) on a box with the message text,
    // the program's title and style | icon. Owned by the main window, or
    // owner-less while none is set.
    int ShowMessage(std::uint32_t style, std::uint32_t icon);

private:
    std::string m_text;
    QWidget* m_mainWindow = nullptr;
    DialogSender m_sendToMainWindow;
};
