// The library's start-up. The objects of this file are built in the order
// they stand here when the library is loaded: the library-wide values, the
// application object (which reads the configuration), then the registered
// message numbers.
#include "brindl/BrindlApp.h"

#include <dlfcn.h>

#include "brindl/BrindlKelpoConfig.h"
#include "brindl/UT_RAS.h"
#include "foundation/Trace.h"
#include "platform/Messages.h"

namespace brindl {

LibraryValues& Values()
{
    // Threads of the RAS stand-in may still trace while the process ends.
    static LibraryValues* values = new LibraryValues;
    return *values;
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
    LibraryValues& values = Values();
    trace::Configure(values.traceSwitch != 0 && !values.moduleFile.empty(), values.traceFile);
}

}  // namespace brindl

// The configuration object loads at once, with the library's own module name.
CBrindlApp::CBrindlApp() : m_config(new BrindlKelpoConfig("Brindl.dll")) {}

CBrindlApp::~CBrindlApp()
{
    ExitInstance();
    delete m_config;
}

bool CBrindlApp::InitInstance()
{
    brindl::LibraryValues& values = brindl::Values();
    values.moduleFile = brindl::LibraryFile();
    // The trace names us by our file: "libbrindl".
    trace::SetModuleName(values.moduleFile.stem().string());
    brindl::ApplyTraceSettings();
    return true;
}

int CBrindlApp::ExitInstance()
{
    brindl::Values().exiting = true;
    return 0;
}

std::string CBrindlApp::GetEntryName() { return brindl::Values().entryName; }
std::string CBrindlApp::GetPartnerId() { return brindl::Values().partnerId; }
std::string CBrindlApp::GetRegHKLM() { return brindl::Values().regHklm; }
std::string CBrindlApp::GetRegHKCU() { return brindl::Values().regHkcu; }
bool CBrindlApp::GetTrace() { return brindl::Values().traceSwitch != 0; }
std::string CBrindlApp::GetTraceFile() { return brindl::Values().traceFile; }
std::string CBrindlApp::GetLibraryFolder() { return brindl::Values().libraryFolder; }
bool CBrindlApp::IsExiting() { return brindl::Values().exiting; }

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
