#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Library.h"

// What a crash report gets attached besides the configuration file and the
// dialing library: the module folder and files with filtered exports of the
// program's registry keys; never the keys themselves, which hold enciphered
// passwords. Without a source set the program's own configuration decides.
struct CrashReportSources {
    std::string moduleFolder;
    std::vector<std::string> exportFiles;
};
using CrashReportSourceFunction = std::function<CrashReportSources()>;
// For tests: another module folder and other exports (none: the program's own).
void SetCrashReportSource(CrashReportSourceFunction source);

// The crash-report hook: loads the agent library "QfaInvoke.dll" from the
// program folder when it is there, checks its entry points, starts it and
// hands it the program's unhandled-error paths. Without the agent the
// program runs unchanged.
class QFA {
public:
    QFA(const std::string& folder, const std::string& version, const std::string& title);
    virtual ~QFA();
    QFA(const QFA&) = delete;
    QFA& operator=(const QFA&) = delete;

    void Initialize(const std::string& version, const std::string& title);
    static bool IsHookActive();

private:
    using InitializeFunction = int (*)(const char* applicationId, const char* title, const char* version,
                                       void (*dataCallback)());
    using HandlerFunction = void (*)();

    platform::LibraryHandle m_library = nullptr;
    InitializeFunction m_qfaInitialize = nullptr;
    void* m_qfaHandleException = nullptr;
    HandlerFunction m_qfaHandlePureCall = nullptr;
    void* m_qfaHandleSecurityError = nullptr;
    HandlerFunction m_qfaHandleTerminate = nullptr;
    HandlerFunction m_previousTerminate = nullptr;
};

// The data callback the agent calls while it builds a report.
void AddCrashReportData();
