#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/gui/OwnerModality.h"
#include "tests/support/BusPeer.h"
#include "tests/support/TestRoot.h"
#include "tests/support/main/ProcessStateReset.h"

// The shared main plus a QApplication: every test here shows windows.
int main(int argc, char** argv)
{
    testsupport::SetTestProcessEnvironment();
    testing::InitGoogleTest(&argc, argv);
    testsupport::ResetProcessStateAfterEachTest();
    // Every window listens on the system bus for sleep and wake: it is one
    // of the process's own, never the machine's, and the same for all of
    // its tests (libdbus and Qt take it once a process).
    testsupport::UseProcessBuses(testsupport::SystemBus::Present);
    const auto root = testsupport::TestRoot();
    int rc = 0;
    {
        int qargc = 1;
        QApplication app(qargc, argv);
        // As the program runs them: a modal box blocks its owner only.
        ownermodality::Install();
        rc = RUN_ALL_TESTS();
    }
    if (!std::getenv("KEEP_TEST_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}
