#pragma once

#include <memory>

#include "foundation/Vorlando2xApp.h"

// Stands in for the main window until it exists: settles nothing (the
// single-instance mutexes belong to the main window) and shows a small
// window with the program title. Replaced by the main window's factory.
std::unique_ptr<CVorlando2xApp::MainWindow> MakePlaceholderWindow(CVorlando2xApp& app);
