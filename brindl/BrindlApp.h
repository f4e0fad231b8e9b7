#pragma once

#include <atomic>
#include <filesystem>
#include <string>

#include "brindl/BrindlExport.h"

class BrindlKelpoConfig;

// The library's start-up object: built when the library is loaded, before
// the loading program's own static objects, it reads the configuration and
// switches the trace on; it is torn down when the library is unloaded.
//
// The library-wide values below are set by the configuration load at
// start-up and only read afterwards.
class BRINDL_API CBrindlApp {
public:
    CBrindlApp();
    ~CBrindlApp();
    CBrindlApp(const CBrindlApp&) = delete;
    CBrindlApp& operator=(const CBrindlApp&) = delete;

    bool InitInstance();
    int ExitInstance();

    // The configured entry name ("Vorlando2000" unless the configuration says).
    static std::string GetEntryName();
    static std::string GetPartnerId();
    // Registry key paths of the settings under HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
    static std::string GetRegHKLM();
    static std::string GetRegHKCU();
    static bool GetTrace();
    static std::string GetTraceFile();
    // The folder of the library file, without a trailing separator.
    static std::string GetLibraryFolder();
    // Set once the library is being unloaded; waits of the library stop at it.
    static bool IsExiting();

private:
    BrindlKelpoConfig* m_config;
};

namespace brindl {

// The values the configuration load fills in.
struct LibraryValues {
    std::string entryName = "Vorlando2000";
    std::string libraryFolder;
    std::string partnerId = "0";
    std::string regHklm = "SOFTWARE\\Xaldo\\Vorlando";
    std::string regHkcu = "SOFTWARE\\Xaldo\\Vorlando";
    std::string traceFile;
    unsigned traceSwitch = 0;
    std::filesystem::path moduleFile;  // known once InitInstance ran
    std::atomic<bool> exiting{false};
};

LibraryValues& Values();

// The library file itself (what GetModuleFileName of our module answers).
std::filesystem::path LibraryFile();

// Applies the trace switch and file: the trace writes only once the
// switch is on and the module is known.
void ApplyTraceSettings();

}  // namespace brindl
