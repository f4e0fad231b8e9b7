#pragma once

#include <gtest/gtest.h>

#include "platform/Internet.h"

namespace testsupport {

// A test may leave a process-wide state behind on purpose (the program's end
// of its transfers is for good): it goes back after every test, so that the
// tests of one binary also pass when they run in one process (a filter of
// several, --gtest_repeat), not only each in its own as under ctest.
class ProcessStateReset : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override { platform::ResumeTransfersForTest(); }
};

// Called by the main of a binary whose tests end the transfers (it links
// the internet layer), after InitGoogleTest.
inline void ResetProcessStateAfterEachTest()
{
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
}

}  // namespace testsupport
