#include "brindl/AutoDialer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "brindl/BrindlApp.h"
#include "brindl/RasInternal.h"
#include "brindl/UT_RAS.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/Library.h"
#include "platform/NamedMutex.h"
#include "platform/Processes.h"

using brindl::FieldText;

namespace {

// The Linux name of "Vorlando.exe" beside the library.
constexpr const char* kProgramFile = "vorlando";
constexpr const char* kConnectedMutex = "VORLANDOCONNECTED_";
constexpr uint64_t kProgramStartLimitMs = 20000;
constexpr uint64_t kMutexWaitLimitMs = 90000;
constexpr uint32_t kProgramPollMs = 50;
constexpr int kConnectionRounds = 100;
constexpr uint32_t kConnectionPollMs = 100;
// As long as a check dial may take: a dial that gets nowhere ends the wait.
constexpr uint64_t kConnectedLimitMs = 300000;

bool IsLibraryFolder(const std::string& folder)
{
    const std::string ours = CBrindlApp::GetLibraryFolder();
    std::error_code ec;
    if (std::filesystem::equivalent(folder, ours, ec))
        return true;
    return folder == ours;
}

// "…/brindl.dll" (or with a backslash) in our own folder.
bool NamesThisLibrary(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos)
        return false;
    const std::string file = platform::LinuxLibraryName(path.substr(cut + 1));
    return file == brindl::LibraryFile().filename().string() && IsLibraryFolder(path.substr(0, cut));
}

std::vector<HRASCONN> ListedHandles(CUT_RAS& ras)
{
    std::vector<HRASCONN> handles;
    if (ras.EnumConnections() != 0)
        return handles;
    const DWORD count = ras.GetConnectionCount();
    for (DWORD index = 0; index < count && count != static_cast<DWORD>(-1); ++index) {
        RASCONN connection{};
        if (ras.GetConnection(&connection, index) == 0)
            handles.push_back(connection.hrasconn);
    }
    return handles;
}

}  // namespace

namespace brindl {

bool IsProgramEntry(CUT_RAS& ras, const std::string& entryName)
{
    if (entryName == CBrindlApp::GetEntryName())
        return true;
    DWORD size = 0;
    RASENTRY* entry = CUT_RAS::GetRasEntry(entryName.c_str(), &ras, nullptr, &size);
    if (!entry)
        return false;
    bool ours = NamesThisLibrary(FieldText(entry->szAutodialDll, sizeof entry->szAutodialDll));
    if (!ours && CUT_RAS::Is2000OrLater() && size >= sizeof(RASENTRY_2000))
        ours = NamesThisLibrary(FieldText(entry->szCustomDialDll, sizeof entry->szCustomDialDll));
    std::free(entry);
    return ours;
}

}  // namespace brindl

CAutoDialer::CAutoDialer() : m_startMode(0) {}

int CAutoDialer::Run(const char*, const char*, RASADPARAMS*, DWORD* returnCode)
{
    const std::string folder = CBrindlApp::GetLibraryFolder();
    TraceMessage("BRINDL.DLL: sAppPath = %s", folder.c_str());
    {
        CUT_RAS ras;
        ras.SetHangUpOnDestroy(false);
        // A line still being dialed is the dial this call waits for (the
        // program dialing its own entry); only lines already up are old.
        for (HRASCONN handle : ListedHandles(ras))
            if (ras.IsConnected(handle) == 1)
                m_before.push_back(handle);
    }
    if (!folder.empty()) {
        char argument[32];
        std::snprintf(argument, sizeof argument, "AfterDll%d;%d", 0, m_startMode);
        const std::string program = (std::filesystem::path(folder) / kProgramFile).string();
        platform::StartOptions options;
        options.detached = true;
        if (platform::HANDLE process = platform::StartProcess({program, argument}, options))
            platform::CloseHandle(process);
    }

    // Phase 1: the program is up once its connected mutex exists.
    const std::string mutexName = kConnectedMutex + CBrindlApp::GetPartnerId();
    const uint64_t phase1 = platform::clock::TickCount64();
    bool cancelled = false;
    platform::HANDLE mutex = nullptr;
    for (;;) {
        if (CBrindlApp::IsExiting()) {
            cancelled = true;
            break;
        }
        if (platform::clock::TickCount64() - phase1 > kProgramStartLimitMs)
            cancelled = true;
        TraceMessage("BRINDL.DLL: sConnectionMutex = %s", mutexName.c_str());
        mutex = platform::OpenMutex(platform::MUTEX_ALL_ACCESS, false, mutexName.c_str());
        if (mutex) {
            TraceMessage("BRINDL.DLL: Applikation oben");
            cancelled = false;
            break;
        }
        if (cancelled)
            break;
        platform::clock::Sleep(kProgramPollMs);
    }

    // Phase 2: abandoned means the program ended; held (online) or free
    // (offline) means it runs.
    if (mutex) {
        const uint64_t phase2 = platform::clock::TickCount64();
        for (;;) {
            const DWORD waited = platform::WaitForSingleObject(mutex, 1);
            if (waited == platform::WAIT_ABANDONED) {
                platform::ReleaseMutex(mutex);
                cancelled = true;
                break;
            }
            if (waited == platform::WAIT_OBJECT_0)
                platform::ReleaseMutex(mutex);
            if (waited == platform::WAIT_OBJECT_0 || waited == platform::WAIT_TIMEOUT) {
                m_programOnline = waited == platform::WAIT_TIMEOUT;
                break;
            }
            if (CBrindlApp::IsExiting() || platform::clock::TickCount64() - phase2 > kMutexWaitLimitMs) {
                cancelled = true;
                break;
            }
            platform::clock::Sleep(kProgramPollMs);
        }
    }
    TraceMessage("BRINDL.DLL: nLoop = %d, hMutex = %x", cancelled ? 1 : 2,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(mutex)));
    if (mutex)
        platform::CloseHandle(mutex);

    if (cancelled)
        TraceMessage("Verbindung CANCELED");
    else
        TraceMessage("Verbindung OK");
    if (returnCode)
        *returnCode = cancelled ? ERROR_CANCELLED : 0;
    return 1;
}

bool CAutoDialer::WaitForConnection()
{
    // A temporary object: its end must not end the connection.
    CUT_RAS ras;
    ras.SetHangUpOnDestroy(false);
    if (ras.InitRAS() != 0)
        return false;

    HRASCONN dialed = 0;
    // A line of the program that was up before this call while the program
    // did not own its mutex yet: it owns it only once its work after the
    // connect is done, and the line it just dialed is the one asked for.
    HRASCONN upBefore = 0;
    for (int round = 0; round < kConnectionRounds && !dialed; ++round) {
        if (CBrindlApp::IsExiting()) {
            TraceMessage("Verbindung Abbruch isExit");
            return false;
        }
        if (ras.EnumConnections() != 0)
            break;
        const DWORD count = ras.GetConnectionCount();
        for (DWORD index = 0; index < count && !dialed; ++index) {
            RASCONN connection{};
            if (ras.GetConnection(&connection, index) != 0)
                continue;
            const bool known = std::find(m_before.begin(), m_before.end(), connection.hrasconn) != m_before.end();
            if (!brindl::IsProgramEntry(ras, FieldText(connection.szEntryName, sizeof connection.szEntryName)))
                continue;
            if (!known || m_programOnline)
                dialed = connection.hrasconn;
            else if (!upBefore)
                upBefore = connection.hrasconn;
        }
        if (!dialed)
            platform::clock::Sleep(kConnectionPollMs);
    }
    if (!dialed)
        dialed = upBefore;
    if (!dialed)
        return false;

    const uint64_t start = platform::clock::TickCount64();
    while (!CBrindlApp::IsExiting() && platform::clock::TickCount64() - start <= kConnectedLimitMs) {
        if (ras.IsConnected(dialed) == 1) {
            TraceMessage("Verbindung erfolgreich");
            return true;
        }
        const std::vector<HRASCONN> listed = ListedHandles(ras);
        if (std::find(listed.begin(), listed.end(), dialed) == listed.end())
            break;
        platform::clock::Sleep(kConnectionPollMs);
    }
    TraceMessage("Verbindung nicht erfolgreich");
    return false;
}
