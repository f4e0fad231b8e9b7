#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/gui/OwnerModality.h"
#include "tests/support/TestRoot.h"
#include "tests/support/main/ProcessStateReset.h"

// The shared main plus a QApplication: every test here shows windows.
int main(int argc, char** argv)
{
    testsupport::SetTestProcessEnvironment();
    testing::InitGoogleTest(&argc, argv);
    testsupport::ResetProcessStateAfterEachTest();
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
