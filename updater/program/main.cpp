// The updater KelpoUpd.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "platform/gui/MessageBoxDialog.h"
#include "platform/gui/ShellOpenGui.h"
#include "updater/QorUpdApp.h"
#include "updater/views/QtUpdaterViews.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The command line is ours alone: Qt sees only the program name.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qt(qtArgc, qtArgv);
    platform::InstallGuiMessageBoxes();
    platform::InstallGuiShellOpen();

    CQorUpdApp app(arguments);
    // "-check" only reports what an update would bring; everything else has windows.
    if (app.GetCommandLine().m_check)
        app.SetViews(std::make_unique<CReportViews>());
    else
        app.SetViews(std::make_unique<CQtUpdaterViews>());
    // A silent installation ends with the worker's result (1 success, 0 failure).
    int exitCode = 0;
    if (app.InitInstance())
        exitCode = qt.exec();
    const int rc = app.ExitInstance();
    return app.GetCommandLine().m_q ? exitCode : rc;
}
