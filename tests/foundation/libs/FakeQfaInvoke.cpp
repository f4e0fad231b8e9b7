// Stands in for the crash-report agent: records every call in the file
// "qfa-calls.log" under PLATFORM_ROOT. Built once complete and once without
// QfaHandleSecurityError (QFA_PARTIAL).
#include <cstdio>
#include <cstdlib>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void (*g_dataCallback)() = nullptr;

void Record(const std::string& line)
{
    const char* root = std::getenv("PLATFORM_ROOT");
    if (!root)
        return;
    std::string file = std::string(root) + "/qfa-calls.log";
    if (FILE* f = std::fopen(file.c_str(), "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

}  // namespace

EXPORT int QfaInitialize(const char* applicationId, const char* title, const char* version, void (*callback)())
{
    g_dataCallback = callback;
    Record(std::string("QfaInitialize ") + applicationId + "|" + title + "|" + version);
    return 1;
}
EXPORT int QfaAddFile(const char* path, int flags) { Record("QfaAddFile " + std::string(path) + "|" + std::to_string(flags)); return 1; }
EXPORT int QfaAddRegistry(const char* path) { Record("QfaAddRegistry " + std::string(path)); return 1; }
// As an agent does: the report of a crash gets the program's data.
EXPORT void QfaHandleTerminate()
{
    Record("QfaHandleTerminate");
    if (g_dataCallback)
        g_dataCallback();
    std::_Exit(3);
}
EXPORT void QfaHandlePureCall() { Record("QfaHandlePureCall"); }
EXPORT long QfaHandleException(void*) { Record("QfaHandleException"); return 0; }
#ifndef QFA_PARTIAL
EXPORT void QfaHandleSecurityError(int, void*) { Record("QfaHandleSecurityError"); }
#endif

// For the tests: build a report as the agent would after a crash.
EXPORT void QfaTestBuildReport()
{
    if (g_dataCallback)
        g_dataCallback();
}
