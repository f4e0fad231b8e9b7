#pragma once

#include <functional>
#include <string>
#include <vector>

#include "updater/UpdateFile.h"

// Finding and closing the programs that use the components, and starting
// components again after an installation. Shared by the standard view, the
// expert view and the silent frame.

// Clears and sets each component's process id and in-use flag from the
// running processes; texts (when given) gets the names of the programs a
// user would have to close.
void FindRunningComponents(std::vector<std::string>* texts, std::vector<CUpdateFile>& components);
// Running components whose run attribute is "cond" are started again afterwards.
void MarkConditionalRuns(std::vector<CUpdateFile>& components);
// The close request to each running component: the dialer's quiet form
// (0x470) unless plain, then WM_CLOSE for everything else.
void SendCloseToRunningProcesses(std::vector<CUpdateFile>& components, bool plain);
// Starts every component with the run flag set; answers how many started.
int RunModules(const std::vector<CUpdateFile>& catalogue);
// After a failed installation: starts again the "cond" components that were
// closed for it. Their old files are still in place, and the user is not to
// be left without the program the updater ended. Answers how many started.
int RestartClosedModules(const std::vector<CUpdateFile>& catalogue);

// The component's file name: its rename, else its name.
std::string ComponentFileName(const CUpdateFile& component);

struct CloseProgramsRequest {
    std::vector<CUpdateFile>* catalogue = nullptr;
    const std::vector<CUpdateFile>* updates = nullptr;
    bool install = true;
    int language = 7;
    std::string appTitle;
    // Answer the install worker's UWM_CLOSEAPPS with the ready code.
    bool setReadyCode = false;
    // The Retry/Cancel box and the forced end of a dialer that will not
    // close; without it only the automatic close attempts run.
    bool askUser = true;
    // The box; platform::MessageBox when empty.
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)> box;
};

// Closes the programs: quiet close requests, WM_CLOSE from the fifth
// attempt, then the user's Retry/Cancel box while programs are listed. True
// unless the user cancelled.
bool ClosePrograms(const CloseProgramsRequest& request);
