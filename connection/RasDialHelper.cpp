#include "connection/RasDialHelper.h"

#include <cstdlib>
#include <cstring>

#include "brindl/UT_RAS.h"
#include "connection/MainWindowIds.h"
#include "connection/RasEntryOperations.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/Text.h"

CRasDialHelper::CRasDialHelper(CSettings* settings, RasEntryOperations* rasEntry, CUT_RAS* ras)
    : m_pSettings(settings), m_pRasEntry(rasEntry), m_pRas(ras)
{
}

int CRasDialHelper::CreateOrEditEntry(const std::string& entryName, const std::string& deviceName,
                                      const std::string& deviceType, const std::string& number,
                                      const std::string& userName, const std::string& password)
{
    if (!m_pSettings || !m_pRasEntry || !m_pRas)
        return 92;
    const std::string folder = m_pSettings->GetProgramFolder();
    int result = 0;
    if (!m_pRasEntry->DoesEntryExist(*m_pRas, entryName)) {
        result = m_pRasEntry->AddEntry(entryName, *m_pRas, number, deviceType, deviceName, folder, userName,
                                       password, true);
        TraceMessage(result == 0 ? "Erstellen des RASEntries erfolgreich" : "Erstellen des RASEntries fehlgeschlagen");
    }
    if (m_pRasEntry->DoesEntryExist(*m_pRas, entryName)) {
        result = m_pRasEntry->EditEntry(entryName, *m_pRas, number, deviceType, deviceName, folder, userName,
                                        password, false, false, true);
        TraceMessage(result == 0 ? "Editieren des RASEntries erfolgreich" : "Editieren des RASEntries fehlgeschlagen");
    }
    return result;
}

std::string CRasDialHelper::GetDialPrefix()
{
    if (!m_pSettings)
        return "";
    std::string prefix = m_pSettings->GetDefaultDialString();
    std::erase_if(prefix, [](char c) { return c == 'i' || c == 'I' || c == 'M' || c == 'm'; });
    return prefix;
}

int CRasDialHelper::DialCheck(platform::HWND window, const std::string& deviceName, const std::string& deviceType,
                              const std::string& number, const std::string& userName, const std::string& password)
{
    if (!m_pSettings || !m_pRasEntry || !m_pRas)
        return 92;
    const std::string entryName = m_pSettings->GetConfig().GetEntryName();
    const int result = CreateOrEditEntry(entryName, deviceName, deviceType, number, userName, password);
    if (result != 0)
        return result;
    m_pRas->SetDialStatusCallback(window, 0, mainwnd::WM_DIALSTATUS_LINE0);
    m_pRas->SetDialStatusCallback(window, 1, mainwnd::WM_DIALSTATUS_LINE1);
    const std::string prefix = GetDialPrefix();
    return m_pRas->RasDialCheck(entryName.c_str(), prefix.c_str(), userName.c_str(), password.c_str(), 0);
}

namespace devicecheck {

namespace {

// Whether the manager lists a connection of the entry, and its handle.
// A failed enumeration counts as not listed.
bool EntryConnection(CUT_RAS* ras, const std::string& entryName, HRASCONN& handle)
{
    handle = HRASCONN{};
    if (ras->EnumConnections() != 0)
        return false;
    const DWORD count = ras->GetConnectionCount();
    for (DWORD i = 0; i < count && count != static_cast<DWORD>(-1); ++i) {
        CONNECTION_DATA data{};
        ras->GetConnectionData(&data, i);
        if (entryName == data.szEntryName) {
            handle = data.hRasConn;
            return true;
        }
    }
    return false;
}

}  // namespace

bool EntryOnDevice(CUT_RAS* ras, const std::string& entryName, const std::string& deviceName,
                   const std::string& deviceType)
{
    if (!ras)
        return false;
    DWORD size = 0;
    RASENTRY* entry = CUT_RAS::GetRasEntry(entryName.c_str(), ras, nullptr, &size);
    if (!entry)
        return false;
    const std::string name(entry->szDeviceName, strnlen(entry->szDeviceName, sizeof entry->szDeviceName));
    const std::string type(entry->szDeviceType, strnlen(entry->szDeviceType, sizeof entry->szDeviceType));
    std::free(entry);
    return platform::EqualsNoCase(name, deviceName) && (deviceType.empty() || platform::EqualsNoCase(type, deviceType));
}

int HangUpCheckEntry(CUT_RAS* ras, const std::string& entryName, const char* who)
{
    if (!ras)
        return 0;
    HRASCONN handle{};
    // A check that never got a line (the wizard cancelled on its first
    // page) has nothing to let settle: the waits below are for a line.
    if (!ras->GetRasConnHandle() && !EntryConnection(ras, entryName, handle))
        return 3;
    platform::clock::Sleep(500);
    if (ras->HangUp() == 0)
        return 4;
    for (int counter = 0; counter < 100;) {
        platform::clock::Sleep(100);
        if (!EntryConnection(ras, entryName, handle))
            return 3;
        ++counter;
        TraceMessage("%s::HangUp: conn = %x, counter = %d", who, static_cast<unsigned>(handle), counter);
        if (!handle)
            return 2;
        if (ras->HangUp(handle) == 0)
            return 1;
    }
    return 4;
}

}  // namespace devicecheck
