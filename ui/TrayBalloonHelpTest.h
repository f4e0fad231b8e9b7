#pragma once

#include "foundation/UnitTest.h"

// The program's built-in checks of the tray balloon, run with the option ut.
namespace ns_ut::ns_TrayBallonHelpTest {

// The checks; each runs on a fresh object.
class TrayBallonHelpChecks {
public:
    void ShowBalloonHelpWithoutInitialize();
    void ShowBalloonHelpWithInitialize();
};

class TrayBallonHelpTest : public CompositeUnitTest {
public:
    TrayBallonHelpTest();

private:
    UnitTestInvoker<TrayBallonHelpChecks> m_withoutInitialize;
    UnitTestInvoker<TrayBallonHelpChecks> m_withInitialize;
};

// Adds the suite to the root "Default" once; true.
bool RegisterTrayBallonHelpTest();

}  // namespace ns_ut::ns_TrayBallonHelpTest
