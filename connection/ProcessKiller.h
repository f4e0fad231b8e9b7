#pragma once

#include <string>

// Closes the windows of running programs of one file name. Only Windows
// 95/98/Me need it (their dial-up program "rnaapp.exe" may hold a port the
// checks want); on every other Windows it closes nothing.
class CProcessKiller {
public:
    CProcessKiller();
    ~CProcessKiller() = default;

    // 1 when done or nothing was to be done; 0 when the process list cannot
    // be read. fileName is compared without case and without folder.
    int CloseProgram(const std::string& fileName);

private:
    bool m_bound = false;
};
