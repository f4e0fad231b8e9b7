#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>

#include "foundation/Vorlando2xApp.h"
#include "platform/gui/MessageBoxDialog.h"
#include "program/PlaceholderWindow.h"

int main(int argc, char** argv)
{
    // The command line is ours: Qt would take "-style", "-platform",
    // "-session" and the like out of argv, and the check must see them.
    std::vector<std::string> arguments(argv, argv + argc);

    // Without a display (a self-check run from a script, a test) Qt runs
    // offscreen instead of ending the program.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qt(qtArgc, qtArgv);
    platform::InstallGuiMessageBoxes();

    CVorlando2xApp app(arguments);
    // Until the main window exists, a placeholder runs in its place.
    app.SetMainWindowFactory(MakePlaceholderWindow);
    app.InitInstance();
    return app.ExitInstance();
}
