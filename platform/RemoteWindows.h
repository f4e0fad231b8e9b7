#pragma once

#include "platform/MessageCore.h"

// Inside the message layer: windows of other processes of the same user,
// reached over one Unix socket per process in the user's runtime folder.
namespace platform::detail {

// Starts serving this process's published windows (idempotent).
void PublishProcessWindows();

enum class RemoteOutcome { Handled, NoWindow, TimedOut, Refused };

bool RemotePost(const WindowRecord& window, UINT msg, WPARAM wParam, LPARAM lParam);
RemoteOutcome RemoteSend(const WindowRecord& window, UINT msg, WPARAM wParam, LPARAM lParam, uint32_t timeoutMs,
                         LRESULT* result);
bool RemoteShow(const WindowRecord& window, int showCommand);
bool RemoteAlive(const WindowRecord& window);

}  // namespace platform::detail
