/*
 * Runs the application's self-tests with standard output captured, then checks the printed report
 * and the exit code. The tests hang from one root suite that is shared by the whole process, so
 * RunSuite adds a test's own suite for one run and takes it off again. The three runs end in the
 * three verdicts: a warning without tests, an error after a failed check, and OK.
 */
#include "foundation/UnitTest.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/Vorlando2xApp.h"
#include "platform/Env.h"
#include "tests/support/TestRoot.h"

namespace {

// The caller owns extra and keeps it alive during the call; it is removed before returning because
// the callers pass local objects.
std::string RunSuite(int& exitCode, ns_ut::IUnitTest* extra = nullptr)
{
    // The cast is unchecked and relies on the root being a composite, which AddTest and RemoveTest
    // need.
    auto* root = static_cast<ns_ut::CompositeUnitTest*>(UnitTestFunction());
    if (extra)
        root->AddTest(extra);
    CVorlando2xApp app({"vorlando", "-ut"});
    testing::internal::CaptureStdout();
    exitCode = app.RunSelfTests();
    std::string out = testing::internal::GetCapturedStdout();
    if (extra)
        root->RemoveTest(extra);
    return out;
}

}  // namespace

TEST(UnitTestHarness, RootIsOneSuiteNamedDefault)
{
    ns_ut::IUnitTest* first = UnitTestFunction();
    // Fetching the root again must give the same object with its name set back, so the new name
    // does not last.
    first->SetName("renamed");
    EXPECT_EQ(UnitTestFunction(), first);
    EXPECT_EQ(first->GetName(), "Default");
    EXPECT_EQ(first->GetNameW(), L"Default");
}

TEST(UnitTestHarness, NoTestsAndNoLibraryWarnAndPass)
{
    testsupport::FreshMachine("ut-empty");
    testsupport::WriteFile(testsupport::PlatformRoot() / "absent", "BrindlComm.dll\n");
    int exitCode = -1;
    std::string out = RunSuite(exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(out.find(std::string(67, '=') + "\nActual time = "), std::string::npos) << out;
    EXPECT_NE(out.find("\nFilename = "), std::string::npos);
    EXPECT_NE(out.find("\nFiletime = "), std::string::npos);
    EXPECT_NE(out.find("\nTimestamp = "), std::string::npos);
    // The build is in the high half, 2600 = 0x0a28, then minor version 01 and major version 05.
    EXPECT_NE(out.find(", OS = 0a280105\n"), std::string::npos) << out;  // XP 5.1.2600
    EXPECT_NE(out.find("\ncmdline = "), std::string::npos);
    EXPECT_NE(out.find("Unit Test Tree\n" + std::string(48, '-') + "\n\n  1 Default\n    2 BrindlComm.dll"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("total:         0\npassed:        0\ninit failed:   0\nexit failed:   0\nmethod failed: 0\n\n"
                       "*** WARNING: No tests available. ***\n"),
              std::string::npos)
        << out;
}

TEST(UnitTestHarness, LibrarySuiteWithAFailingCheckFailsTheRun)
{
    testsupport::FreshMachine("ut-library");
    platform::SetProgramFolder(TEST_BIN_DIR "/utlib");
    ns_ut::DllUnitTest library("UtSample.dll");
    int exitCode = -1;
    std::string out = RunSuite(exitCode, &library);
    EXPECT_EQ(exitCode, 1);
    // The leading number is the depth in the tree: library 2, its suite 3, its checks 4. The match
    // stops before the line number, which moves with the sample's source.
    EXPECT_NE(out.find("\n    2 UtSample.dll\n      3 SampleSuite\n        4 Passes (passed)\n        4 Fails"
                       " (method failed)\n>           cause: ASSERT failed.\n>           file:  .\\UtSample\n"
                       ">           line:  "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(">           expr:  1 + 1 == 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("total:         2\npassed:        1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("*** ERROR: At least one test has failed! ***"), std::string::npos);
}

TEST(UnitTestHarness, PassingChecksGiveTheOkVerdict)
{
    struct Suite {
        void Check() { UT_ASSERT_IN("here", true); }
    };
    // A single check hung directly under the root, with no suite between; Suite is made by the
    // invoker, not here.
    ns_ut::UnitTestInvoker<Suite> check("Check", &Suite::Check);
    testsupport::FreshMachine("ut-ok");
    int exitCode = -1;
    std::string out = RunSuite(exitCode, &check);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(out.find("*** OK: All tests have successfully passed. ***\n\n" + std::string(48, '-') + "\n"),
              std::string::npos)
        << out;
}
