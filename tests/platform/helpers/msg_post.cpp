// A second instance: finds a window by title and posts it one message.
// Usage: msg_post TITLE NUMBER WPARAM LPARAM
// (exit 0 posted, 3 no window, 4 post failed, 5 the window refused it)
// or:    msg_post --register NAME              (prints the registered number)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/LastError.h"
#include "platform/Messages.h"
#include "platform/WindowFinder.h"

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--register") {
        std::printf("%u\n", platform::RegisterWindowMessage(argv[2]));
        return 0;
    }
    if (argc != 5)
        return 2;
    platform::HWND hwnd = platform::FindWindow(nullptr, argv[1]);
    if (!hwnd)
        return 3;
    platform::SetForegroundWindow(platform::GetLastActivePopup(hwnd));
    bool ok = platform::PostMessage(hwnd, static_cast<platform::UINT>(std::strtoul(argv[2], nullptr, 0)),
                                    std::strtoull(argv[3], nullptr, 0), std::strtoll(argv[4], nullptr, 0));
    if (!ok)
        return platform::GetLastError() == platform::ERROR_ACCESS_DENIED ? 5 : 4;
    return 0;
}
