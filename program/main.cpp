#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>

#include <QApplication>
#include <QThreadPool>

#include "foundation/Vorlando2xApp.h"
#include "foundation/gui/DialogFont.h"
#include "foundation/gui/FontWarmUp.h"
#include "foundation/gui/OwnerModality.h"
#include "foundation/gui/SessionBusWarmUp.h"
#include "foundation/gui/SkinKit.h"
#include "foundation/gui/WindowCaption.h"
#include "platform/CoreDumps.h"
#include "platform/Env.h"
#include "platform/gui/MessageBoxDialog.h"
#include "platform/gui/ShellOpenGui.h"
#include "ui/RichEditCtrlEx.h"
#include "ui/StartAhead.h"
#include "ui/Vorlando2xDlg.h"

int main(int argc, char** argv)
{
    // One heap for every thread: the dialer's threads allocate little and
    // seldom, and an arena of its own for each (glibc's default) keeps its
    // pages and its leftovers for the whole run, some 150 KB in all.
    ::mallopt(M_ARENA_MAX, 1);
    platform::KeepSecretsOutOfCoreFiles();
    // The command line is ours: Qt would take "-style", "-platform",
    // "-session" and the like out of argv, and the check must see them.
    std::vector<std::string> arguments(argv, argv + argc);

    // Without a display (a self-check run from a script, a test) Qt runs
    // offscreen instead of ending the program.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    FontWarmUp fonts;
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qt(qtArgc, qtArgv);
    std::optional<SessionBusWarmUp> sessionBus;
    if (SessionBusWarmUp::Needed())
        sessionBus.emplace();
    StartAhead ahead;
    // The faces of the start: the main window's, the application's (the
    // list header and Qt's own line layouts) and the dialogs'.
    fonts.LookUp({kWindowFace, QApplication::font().family(), kShellDialogFace});
    // Qt splits the blending and converting of larger pictures (the splash,
    // the style's frames) over its shared thread pool, up to a thread a
    // core, and each of them then idles 30 s with its stack: pictures of
    // this size need one helper thread, not a dozen.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    platform::InstallGuiMessageBoxes();
    platform::InstallGuiShellOpen();
    windowcaption::InstallCaptionFit();
    ownermodality::Install();

    CVorlando2xApp app(arguments);
    app.SetSkinKit({[&ahead] {
                        if (skinkit::Initialize(nullptr, "Vorlando", 0, nullptr) == 1)
                            skinkit::LoadSkinFile((platform::ProgramFolder() / "kelpo.smf").string());
                        // Both go through Qt's image plugins: the icons once the skin is read.
                        ahead.BeginIcons();
                    },
                    [] { skinkit::Exit(); }});
    app.SetRichEditProbe([] { return InitRichEdit20(); });
    app.SetMainWindowFactory([](CVorlando2xApp& self) { return CVorlando2xDlg::Create(self); });
    app.InitInstance();
    const int result = app.ExitInstance();
    fonts.Wait();
    if (sessionBus)
        sessionBus->Wait();
    return result;
}
