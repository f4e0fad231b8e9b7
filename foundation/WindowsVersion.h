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

enum : long {
    S_OK = 0,
    E_FAIL = static_cast<long>(0x80004005),
    E_INVALIDARG = static_cast<long>(0x80070057),
};

// The installed browser's version from the version function of
// "shdocvw.dll"; E_FAIL without the library or the function. The outputs
// are 0 until the query succeeds.
long GetBrowserVersion(unsigned long* major, unsigned long* minor, unsigned long* build);

// The system's text for a Windows error code, empty when it has none.
std::string GetSystemErrorText(unsigned long errorCode);
