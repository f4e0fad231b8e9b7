#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/TestRoot.h"

// The main of every test binary without one of its own: the process gets a
// machine of its own before the first test touches anything.
int main(int argc, char** argv)
{
    testsupport::SetTestProcessEnvironment();
    testing::InitGoogleTest(&argc, argv);
    const auto root = testsupport::TestRoot();
    int rc = RUN_ALL_TESTS();
    if (!std::getenv("KEEP_TEST_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    return rc;
}
