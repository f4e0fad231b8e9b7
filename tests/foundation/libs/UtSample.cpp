// A library with self-checks of its own, as the communication library has:
// one check that passes and one that fails.
#include "foundation/UnitTest.h"

namespace {

class SampleSuite {
public:
    void Passes() { UT_ASSERT_IN(".\\UtSample", 1 + 1 == 2); }
    void Fails() { UT_ASSERT_IN(".\\UtSample", 1 + 1 == 3); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) ns_ut::IUnitTest* UnitTestFunction()
{
    static ns_ut::CompositeUnitTest suite("SampleSuite");
    static ns_ut::UnitTestInvoker<SampleSuite> passes("Passes", &SampleSuite::Passes);
    static ns_ut::UnitTestInvoker<SampleSuite> fails("Fails", &SampleSuite::Fails);
    static bool added = suite.AddTest(&passes) && suite.AddTest(&fails);
    (void)added;
    return &suite;
}
