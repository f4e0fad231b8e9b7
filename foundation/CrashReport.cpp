#include "foundation/CrashReport.h"

#include <atomic>
#include <exception>
#include <mutex>

#include "foundation/KelpoConfig.h"
#include "foundation/StructuredException.h"
#include "platform/Env.h"
#include "platform/Folders.h"
#include "platform/RegistryExport.h"
#include "platform/Text.h"

namespace {

using AddFileFunction = int (*)(const char* path, int flags);
using AddRegistryFunction = int (*)(const char* path);

std::atomic<bool> g_hookActive{false};
std::atomic<AddFileFunction> g_qfaAddFile{nullptr};
std::atomic<AddRegistryFunction> g_qfaAddRegistry{nullptr};

std::mutex g_sourceLock;
CrashReportSourceFunction g_source;

// The mailbox password and any other stored password stay out of a report.
bool KeepInReport(const std::string& valueName)
{
    return valueName != "DefaultBit" && platform::AsciiLower(valueName).find("passw") == std::string::npos;
}

// The configuration as the program runs on it names the module folder and
// the two settings keys; the keys go into text files beside the user's
// other cached data, without the values that hold passwords.
CrashReportSources ProgramSources()
{
    const KelpoConfig config;
    CrashReportSources sources{config.GetModuleFolder(), {}};
    const std::filesystem::path folder = platform::XdgCacheHome() / config.GetAppDataPath() / "crash-report";
    const struct {
        platform::HKEY root;
        std::string key;
        const char* file;
    } keys[] = {
        {platform::HKEY_LOCAL_MACHINE, KelpoConfig::GetRegHKLM(), "registry-hklm.txt"},
        {platform::HKEY_CURRENT_USER, KelpoConfig::GetRegHKCU(), "registry-hkcu.txt"},
    };
    for (const auto& [root, key, file] : keys) {
        platform::registry::KeyExport exported;
        if (platform::registry::ExportKey(root, key, exported, KeepInReport) != platform::ERROR_SUCCESS)
            continue;
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (platform::WriteFileAtomically(folder / file, exported.text, 0600))
            sources.exportFiles.push_back((folder / file).string());
    }
    return sources;
}

CrashReportSources CurrentSources()
{
    CrashReportSourceFunction source;
    {
        std::lock_guard lock(g_sourceLock);
        source = g_source;
    }
    if (source)
        return source();
    return ProgramSources();
}

}  // namespace

void SetCrashReportSource(CrashReportSourceFunction source)
{
    std::lock_guard lock(g_sourceLock);
    g_source = std::move(source);
}

QFA::QFA(const std::string& folder, const std::string& version, const std::string& title)
{
    g_hookActive = true;
    m_library = platform::LoadLibrary(folder + "QfaInvoke.dll");
    auto find = [this](const char* name) { return platform::GetProcAddress(m_library, name); };
    m_qfaInitialize = reinterpret_cast<InitializeFunction>(find("QfaInitialize"));
    void* addFile = find("QfaAddFile");
    void* addRegistry = find("QfaAddRegistry");
    m_qfaHandleException = find("QfaHandleException");
    m_qfaHandlePureCall = reinterpret_cast<HandlerFunction>(find("QfaHandlePureCall"));
    m_qfaHandleSecurityError = find("QfaHandleSecurityError");
    m_qfaHandleTerminate = reinterpret_cast<HandlerFunction>(find("QfaHandleTerminate"));
    if (!m_library || !m_qfaInitialize || !addFile || !addRegistry || !m_qfaHandleException ||
        !m_qfaHandlePureCall || !m_qfaHandleSecurityError || !m_qfaHandleTerminate) {
        g_hookActive = false;
        return;
    }
    g_qfaAddFile = reinterpret_cast<AddFileFunction>(addFile);
    g_qfaAddRegistry = reinterpret_cast<AddRegistryFunction>(addRegistry);
    Initialize(version, title);
}

QFA::~QFA()
{
    // The handler lives in the library: put the old one back before it goes.
    if (m_previousTerminate)
        std::set_terminate(m_previousTerminate);
    if (m_library) {
        g_hookActive = false;
        g_qfaAddFile = nullptr;
        g_qfaAddRegistry = nullptr;
    }
    platform::FreeLibrary(m_library);
}

void QFA::Initialize(const std::string& version, const std::string& title)
{
    m_qfaInitialize("1007", title.c_str(), version.c_str(), &AddCrashReportData);
    m_previousTerminate = std::set_terminate(m_qfaHandleTerminate);
    InstallSeTranslator();
    // A pure virtual call ends in std::terminate with this compiler, so the
    // terminate handler above serves for QfaHandlePureCall as well.
}

bool QFA::IsHookActive() { return g_hookActive; }

void AddCrashReportData()
{
    AddFileFunction addFile = g_qfaAddFile;
    if (!g_hookActive || !addFile)
        return;
    CrashReportSources sources = CurrentSources();
    addFile((sources.moduleFolder + "/config.dat").c_str(), 0);
    addFile((sources.moduleFolder + "/" + platform::LinuxLibraryName("kelpo.dll")).c_str(), 0);
    // The agent could read whole registry keys (QfaAddRegistry), but those
    // hold the enciphered mailbox password: it gets filtered exports instead.
    for (const std::string& file : sources.exportFiles)
        addFile(file.c_str(), 0);
}
