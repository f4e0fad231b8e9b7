#pragma once

#include <string>

// Questions about the Windows version the machine claims to be, from the
// version query of the platform.
bool IsWin9x();
bool IsWinNT4OrLater();
bool IsWinXPOrLater();
bool IsWin98OrLater();

// A short description ("Win XP SP 2", "Win 98 SE"), at most 64 characters,
// percent-encoded when asked.
std::string GetWindowsVersionText(bool encode);
