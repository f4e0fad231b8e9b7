#include "ui/TrayBalloonHelpTest.h"

#include <QIcon>

#include "ui/TrayBalloonHelp.h"

namespace ns_ut::ns_TrayBallonHelpTest {
namespace {

constexpr const char* kSourceFile = ".\\TrayBalloonHelpTest";

// The failure names the call as the check reads it, with the icon handle
// that the call passes.
void Check(bool passed, int line, const char* expression)
{
    if (!passed)
        Fail("ASSERT failed.", kSourceFile, line, expression);
}

bool ShowTestBalloon(CTrayBalloonHelp& trayBalloonHelp)
{
    return trayBalloonHelp.ShowBalloonHelp(QIcon(), "test1", "test2", "");
}

}  // namespace

TrayBallonHelpTest::TrayBallonHelpTest()
    : CompositeUnitTest("TrayBallonHelpTest"),
      m_withoutInitialize("ShowBalloonHelpWithoutInitialize", &TrayBallonHelpChecks::ShowBalloonHelpWithoutInitialize),
      m_withInitialize("ShowBalloonHelpWithInitialize", &TrayBallonHelpChecks::ShowBalloonHelpWithInitialize)
{
    AddTest(&m_withoutInitialize);
    AddTest(&m_withInitialize);
}

void TrayBallonHelpChecks::ShowBalloonHelpWithoutInitialize()
{
    CTrayBalloonHelp trayBalloonHelp;
    Check(false == ShowTestBalloon(trayBalloonHelp), 24,
          "false == trayBalloonHelp.ShowBalloonHelp(NULL, \"test1\", \"test2\", \"\")");
    trayBalloonHelp.Initialize(platform::HWND{}, 0);
    Check(false == ShowTestBalloon(trayBalloonHelp), 28,
          "false == trayBalloonHelp.ShowBalloonHelp(NULL, \"test1\", \"test2\", \"\")");
}

void TrayBallonHelpChecks::ShowBalloonHelpWithInitialize()
{
    CTrayBalloonHelp trayBalloonHelp;
    trayBalloonHelp.Initialize(platform::HWND{4096}, 0);
    // Shows a real balloon for its 20 seconds.
    Check(true == ShowTestBalloon(trayBalloonHelp), 35,
          "true == trayBalloonHelp.ShowBalloonHelp(NULL, \"test1\", \"test2\", \"\")");
}

bool RegisterTrayBallonHelpTest()
{
    static const bool registered = [] {
        auto* root = static_cast<CompositeUnitTest*>(UnitTestFunction());
        static TrayBallonHelpTest suite;
        return root->AddTest(&suite);
    }();
    return registered;
}

}  // namespace ns_ut::ns_TrayBallonHelpTest
