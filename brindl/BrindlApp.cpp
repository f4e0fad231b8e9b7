// The library's start-up. The objects of this file are built in the order
// they stand here when the library is loaded: the library-wide values, the
// application object (which arranges the configuration's reading at first
// use), then the registered message numbers.
#include "brindl/BrindlApp.h"

#include <mutex>

#include <dlfcn.h>

#include "brindl/BrindlKelpoConfig.h"
#include "brindl/UT_RAS.h"
#include "foundation/Trace.h"
#include "platform/Messages.h"

namespace brindl {

namespace {

// Set on the thread that reads the configuration: what it calls (the
// trace among them) sees the values as they stand instead of waiting for
// itself.
thread_local bool t_readingConfiguration = false;

void ReadConfiguration()
{
    static std::once_flag once;
    if (t_readingConfiguration)
        return;
    std::call_once(once, [] {
        struct Reading {
            Reading() { t_readingConfiguration = true; }
            ~Reading() { t_readingConfiguration = false; }
        } reading;
        // The library's own module name.
        BrindlKelpoConfig config("Brindl.dll");
        ApplyTraceSettings();
    });
}

}  // namespace

LibraryValues& StoredValues()
{
    // Threads of the RAS stand-in may still trace while the process ends.
    static LibraryValues* values = new LibraryValues;
    return *values;
}

LibraryValues& Values()
{
    ReadConfiguration();
    return StoredValues();
}

std::filesystem::path LibraryFile()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&LibraryFile), &info) && info.dli_fname)
        return info.dli_fname;
    return {};
}

void ApplyTraceSettings()
{
    LibraryValues& values = StoredValues();
    trace::Configure(values.traceSwitch != 0 && !values.moduleFile.empty(), values.traceFile);
}

}  // namespace brindl

CBrindlApp::CBrindlApp() = default;

CBrindlApp::~CBrindlApp() { ExitInstance(); }

bool CBrindlApp::InitInstance()
{
    brindl::LibraryValues& values = brindl::StoredValues();
    values.moduleFile = brindl::LibraryFile();
    // The trace names us by our file: "libbrindl".
    trace::SetModuleName(values.moduleFile.stem().string());
    // A line traced before any value was asked for still finds the switches.
    trace::ConfigureAtFirstUse(&brindl::ReadConfiguration);
    return true;
}

int CBrindlApp::ExitInstance()
{
    brindl::StoredValues().exiting = true;
    return 0;
}

std::string CBrindlApp::GetEntryName() { return brindl::Values().entryName; }
std::string CBrindlApp::GetPartnerId() { return brindl::Values().partnerId; }
std::string CBrindlApp::GetRegHKLM() { return brindl::Values().regHklm; }
std::string CBrindlApp::GetRegHKCU() { return brindl::Values().regHkcu; }
bool CBrindlApp::GetTrace() { return brindl::Values().traceSwitch != 0; }
std::string CBrindlApp::GetTraceFile() { return brindl::Values().traceFile; }
std::string CBrindlApp::GetLibraryFolder() { return brindl::Values().libraryFolder; }
bool CBrindlApp::IsExiting() { return brindl::StoredValues().exiting; }

namespace {

// The loader builds it, and runs InitInstance, when the library comes in.
struct LibraryStartUp {
    CBrindlApp app;
    LibraryStartUp() { app.InitInstance(); }
};

LibraryStartUp theApp;

}  // namespace

const UINT CUT_RAS::mg_nDefaultRasMsg = platform::RegisterWindowMessage("Brindl_DefaultRasMsg");
const UINT CUT_RAS::mg_nDefaultRasCheckMsg = platform::RegisterWindowMessage("Brindl_DefaultRasCheckMsg");
