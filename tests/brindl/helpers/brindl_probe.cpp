// brindl_probe: a process that loads the dialing library and reports what
// its start-up made of the configuration, or dials once.
//   brindl_probe values                      KEY=VALUE lines
//   brindl_probe dial ENTRY USER PASSWORD    "result=N", after hanging up
// The debugger output goes to standard output, each piece after "debug: ".
#include <cstdio>
#include <cstring>
#include <string>

#include "brindl/BrindlApp.h"
#include "brindl/UT_RAS.h"
#include "platform/Debug.h"

int main(int argc, char** argv)
{
    platform::SetDebugSink([](const std::string& text) { std::printf("debug: %s", text.c_str()); });
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "values") {
        std::printf("EntryName=%s\n", CBrindlApp::GetEntryName().c_str());
        std::printf("PartnerId=%s\n", CBrindlApp::GetPartnerId().c_str());
        std::printf("RegHKLM=%s\n", CBrindlApp::GetRegHKLM().c_str());
        std::printf("RegHKCU=%s\n", CBrindlApp::GetRegHKCU().c_str());
        std::printf("Trace=%d\n", CBrindlApp::GetTrace() ? 1 : 0);
        std::printf("TraceFile=%s\n", CBrindlApp::GetTraceFile().c_str());
        std::printf("LibraryFolder=%s\n", CBrindlApp::GetLibraryFolder().c_str());
        std::printf("RasMsg=%u\n", CUT_RAS::mg_nDefaultRasMsg);
        std::printf("RasCheckMsg=%u\n", CUT_RAS::mg_nDefaultRasCheckMsg);
        return 0;
    }
    if (command == "dial" && argc == 5) {
        CUT_RAS ras;
        const int result = ras.Dial(platform::HWND{}, argv[2], "", argv[3], argv[4], "", 0);
        ras.HangUp();
        std::printf("result=%d\n", result);
        return 0;
    }
    std::fprintf(stderr, "usage: brindl_probe values | dial ENTRY USER PASSWORD\n");
    return 2;
}
