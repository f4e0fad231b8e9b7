#pragma once

#include <sys/types.h>

#include "platform/WinTypes.h"

// What a window of this process takes from another process of the user.
//
// Inside a process a message's parameters may be pointers: a WM_TIMER's
// procedure, a text, a date, a record. From another process they are only
// numbers, so only the messages that our programs exchange as numbers come
// through the window socket: the updater's requests to end (WM_CLOSE and
// 0x470) from any process of the user, the remote commands of a second start
// (0x406 to 0x409) and the dialing library's registered messages only from a
// program of the program folder. Everything else is dropped and traced.
namespace platform {

enum class ForeignSender {
    Nobody,
    AnyProcess,
    OurPrograms,
};

ForeignSender WhoMaySend(UINT msg);

// True when the process runs a program file of the program folder.
bool RunsOurProgram(pid_t pid);

// Whether a message from that process may reach our windows; a refusal is
// traced to the debugger output.
bool AdmitForeignMessage(UINT msg, WPARAM wParam, LPARAM lParam, pid_t sender);

}  // namespace platform
