#include "foundation/UnitTest.h"

// Apart from the framework, so a library with suites of its own can link the
// framework and export a root of its own under the same name.
extern "C" ns_ut::IUnitTest* UnitTestFunction()
{
    static ns_ut::CompositeUnitTest root;
    root.SetName("Default");
    return &root;
}
