// Appends N trace lines to a trace file, as a second program tracing into
// the same file would: trace_writer FILE COUNT TAG
#include <cstdlib>
#include <string>

#include "foundation/Trace.h"

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    trace::Configure(true, argv[1]);
    trace::SetModuleName(argv[3]);
    int count = std::atoi(argv[2]);
    for (int n = 0; n < count; ++n)
        TraceMessage("line %d of %s with some text to make the line longer than a few bytes", n, argv[3]);
    return 0;
}
