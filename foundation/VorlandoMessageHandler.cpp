#include "foundation/VorlandoMessageHandler.h"

#include <utility>

#include "foundation/KelpoStrings.h"
#include "platform/MessageBox.h"

namespace {
constexpr int kProgramTitleId = 5104;
}

CVorlandoMessageHandler::~CVorlandoMessageHandler() = default;

void CVorlandoMessageHandler::SetMainWindow(QWidget* mainWindow, DialogSender sender)
{
    m_mainWindow = mainWindow;
    m_sendToMainWindow = mainWindow ? std::move(sender) : DialogSender();
}

std::intptr_t CVorlandoMessageHandler::SendToDialog(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!m_mainWindow || !m_sendToMainWindow)
        return 0;
    return m_sendToMainWindow(message, wParam, lParam);
}

void CVorlandoMessageHandler::SetText(const std::string& text) { m_text = text; }

void CVorlandoMessageHandler::SetTextById(int stringId) { m_text = KelpoStrings().GetString(stringId); }

int CVorlandoMessageHandler::ShowMessage(std::uint32_t style, std::uint32_t icon)
{
    return platform::MessageBox(m_mainWindow, m_text, KelpoStrings().GetString(kProgramTitleId), style | icon);
}
