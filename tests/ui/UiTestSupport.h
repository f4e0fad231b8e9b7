#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace uitest {

// Calls act with the modal window once the event loop has shown it, then
// closes that window if it is still open, so exec() returns.
void WhenModal(std::function<void(QWidget*)> act);

// From now on the shell opens nothing on this machine and records instead.
void RecordShellLaunches();
std::vector<std::string> ShellLaunches();

}  // namespace uitest
