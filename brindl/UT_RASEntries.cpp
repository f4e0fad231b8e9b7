// The dialing class: devices, connections and phone-book entries, their
// properties and stored dial parameters, and the connection statistics.
#include <cstdlib>
#include <new>

#include "brindl/RasInternal.h"
#include "brindl/UT_RAS.h"
#include "foundation/Trace.h"

using brindl::CopyText;
using brindl::FieldText;
using brindl::Shield;

namespace {

constexpr DWORD kDeviceRecordSize = sizeof(RASDEVINFO);
constexpr DWORD kStatisticsSize = sizeof(RAS_STATS);

// An array of records whose first size field is set, as RAS wants them.
template <class Record>
Record* NewRecords(DWORD count, DWORD recordSize)
{
    Record* records = new (std::nothrow) Record[count]{};
    if (records)
        records[0].dwSize = recordSize;
    return records;
}

}  // namespace

// Devices ---------------------------------------------------------------

int CUT_RAS::EnumDevices()
{
    if (!InitCheck(m_pRasEnumDevicesA))
        return OnError(92);
    delete[] m_pDevices;
    m_pDevices = nullptr;
    m_deviceCount = 0;
    DWORD size = 0;
    DWORD count = 0;
    m_pRasEnumDevicesA(nullptr, &size, &count);
    const DWORD records = size / kDeviceRecordSize + 1;
    m_pDevices = NewRecords<RASDEVINFO>(records, kDeviceRecordSize);
    if (!m_pDevices)
        return OnError(96);
    size = records * kDeviceRecordSize;
    m_lastRasError = m_pRasEnumDevicesA(m_pDevices, &size, &count);
    if (m_lastRasError != 0)
        return OnError(96);
    m_deviceCount = count;
    return 0;
}

DWORD CUT_RAS::GetDeviceCount()
{
    if (!m_bRasBound || !m_pDevices)
        return static_cast<DWORD>(-1);
    return m_deviceCount;
}

int CUT_RAS::GetDevice(RASDEVINFO* device, DWORD index)
{
    if (!InitCheck(m_pRasEnumDevicesA))
        return OnError(92);
    if (!m_pDevices)
        return OnError(1);
    if (index >= m_deviceCount)
        return OnError(39);
    if (!device)
        return OnError(36);
    *device = m_pDevices[index];
    return 0;
}

// Connections -----------------------------------------------------------

template <class Layout>
int CUT_RAS::ListConnections(Layout*& list)
{
    if (!InitCheck(m_pRasEnumConnectionsA))
        return OnError(92);
    delete[] list;
    list = nullptr;
    m_connectionCount = 0;
    constexpr DWORD recordSize = sizeof(Layout);
    // Room for one: the answer tells how many there are.
    list = NewRecords<Layout>(1, recordSize);
    if (!list)
        return OnError(96);
    DWORD size = recordSize;
    DWORD count = 0;
    m_lastRasError = m_pRasEnumConnectionsA(reinterpret_cast<RASCONN*>(list), &size, &count);
    if (m_lastRasError != 0 && m_lastRasError != ERROR_BUFFER_TOO_SMALL)
        return OnError(96);
    if (count == 0)
        return 0;
    if (count > 1) {
        delete[] list;
        list = NewRecords<Layout>(count, recordSize);
        if (!list)
            return OnError(96);
        size = count * recordSize;
        m_lastRasError = m_pRasEnumConnectionsA(reinterpret_cast<RASCONN*>(list), &size, &count);
        if (m_lastRasError != 0)
            return OnError(96);
    }
    m_connectionCount = count;
    return 0;
}

int CUT_RAS::EnumConnections9x() { return ListConnections(m_pConnections9x); }
int CUT_RAS::EnumConnectionsNT() { return ListConnections(m_pConnectionsNT); }
int CUT_RAS::EnumConnections2000() { return ListConnections(m_pConnections2000); }
int CUT_RAS::EnumConnectionsXP() { return ListConnections(m_pConnectionsXP); }

int CUT_RAS::EnumConnections()
{
    switch (OsClass()) {
    case 2:
        return EnumConnectionsNT();
    case 3:
        return EnumConnections2000();
    case 4:
        return EnumConnectionsXP();
    default:
        return EnumConnections9x();
    }
}

DWORD CUT_RAS::GetConnectionCount()
{
    if (!m_bRasBound)
        return static_cast<DWORD>(-1);
    return m_connectionCount;
}

int CUT_RAS::GetConnection(RASCONN* connection, DWORD index)
{
    if (!InitCheck(m_pRasEnumConnectionsA))
        return OnError(92);
    const void* list = nullptr;
    switch (OsClass()) {
    case 2:
        list = m_pConnectionsNT;
        break;
    case 3:
        list = m_pConnections2000;
        break;
    case 4:
        list = m_pConnectionsXP;
        break;
    default:
        list = m_pConnections9x;
        break;
    }
    if (!list)
        return OnError(1);
    if (index >= m_connectionCount)
        return OnError(39);
    if (!connection)
        return OnError(36);
    const DWORD size = RasConnSize();
    std::memcpy(connection, static_cast<const char*>(list) + static_cast<size_t>(index) * size, size);
    return 0;
}

int CUT_RAS::GetConnectionData(CONNECTION_DATA* data, DWORD index)
{
    RASCONN connection{};
    if (data && GetConnection(&connection, index) == 0) {
        CopyText(data->szEntryName, sizeof data->szEntryName,
                 FieldText(connection.szEntryName, sizeof connection.szEntryName));
        data->hRasConn = connection.hrasconn;
    }
    return 0;
}

int CUT_RAS::GetConnectionPhoneNumber(HRASCONN hRasConn, char* number, DWORD size)
{
    if (!InitCheck(m_pRasGetConnectStatusA))
        return OnError(92);
    if (!number)
        return OnError(36);
    if (!IsNT4OrLater() || !hRasConn)
        return OnError(1);
    RASCONNSTATUS status{};
    status.dwSize = RasConnStatusSize();
    m_lastRasError = m_pRasGetConnectStatusA(hRasConn, &status);
    if (m_lastRasError != 0)
        return OnError(1);
    const std::string dialed = FieldText(status.szPhoneNumber, sizeof status.szPhoneNumber);
    if (dialed.size() >= size)
        return OnError(35);
    CopyText(number, size, dialed);
    return 0;
}

// Entries ---------------------------------------------------------------

template <class Layout>
int CUT_RAS::ListEntries(Layout*& list)
{
    if (!InitCheck(m_pRasEnumEntriesA))
        return OnError(92);
    delete[] list;
    list = nullptr;
    m_entryCount = 0;
    constexpr DWORD recordSize = sizeof(Layout);
    Layout one{};
    one.dwSize = recordSize;
    DWORD size = recordSize;
    DWORD count = 0;
    const DWORD first = m_pRasEnumEntriesA(nullptr, nullptr, reinterpret_cast<RASENTRYNAME*>(&one), &size, &count);
    const DWORD records = size / recordSize + 1;
    list = NewRecords<Layout>(records, recordSize);
    if (!list)
        return OnError(96);
    size = records * recordSize;
    m_lastRasError = m_pRasEnumEntriesA(nullptr, nullptr, reinterpret_cast<RASENTRYNAME*>(list), &size, &count);
    TraceMessage("EnumEntries: ret = %d, dwSize = %d, dwCount = %d", static_cast<int>(first),
                 static_cast<int>(size), static_cast<int>(count));
    if (m_lastRasError != 0) {
        delete[] list;
        list = nullptr;
        return OnError(96);
    }
    m_entryCount = count;
    return 0;
}

int CUT_RAS::EnumEntries9x() { return ListEntries(m_pEntryNames9x); }
int CUT_RAS::EnumEntries2000() { return ListEntries(m_pEntryNames2000); }
int CUT_RAS::EnumEntries() { return Is2000OrLater() ? EnumEntries2000() : EnumEntries9x(); }

DWORD CUT_RAS::GetEntryCount()
{
    const void* list = Is2000OrLater() ? static_cast<const void*>(m_pEntryNames2000) : m_pEntryNames9x;
    if (!m_bRasBound || !list)
        return static_cast<DWORD>(-1);
    return m_entryCount;
}

int CUT_RAS::GetEntry(RASENTRYNAME* entry, DWORD index)
{
    if (!InitCheck(m_pRasEnumEntriesA))
        return OnError(92);
    const bool newLayout = Is2000OrLater();
    const void* list = newLayout ? static_cast<const void*>(m_pEntryNames2000) : m_pEntryNames9x;
    if (!list)
        return OnError(1);
    if (index >= m_entryCount)
        return OnError(39);
    if (!entry)
        return OnError(36);
    const DWORD size = newLayout ? sizeof(RASENTRYNAME_2000) : sizeof(RASENTRYNAME_9X);
    std::memcpy(entry, static_cast<const char*>(list) + static_cast<size_t>(index) * size, size);
    return 0;
}

int CUT_RAS::GetEntryName(char* name, DWORD index)
{
    if (!name)
        return OnError(1);
    RASENTRYNAME entry{};
    const int result = GetEntry(&entry, index);
    if (result == 0)
        CopyText(name, sizeof entry.szEntryName, FieldText(entry.szEntryName, sizeof entry.szEntryName));
    return result;
}

int CUT_RAS::DoesEntryExist(const char* name)
{
    if (!InitCheck(m_pRasGetEntryPropertiesA))
        return OnError(92);
    DWORD size = 0;
    m_lastRasError = m_pRasGetEntryPropertiesA(nullptr, name, nullptr, &size, nullptr, nullptr);
    return m_lastRasError == 0 || m_lastRasError == ERROR_BUFFER_TOO_SMALL ? 0 : 1;
}

int CUT_RAS::ValidateEntryName(const char* name)
{
    if (!InitCheck(m_pRasValidateEntryNameA))
        return OnError(92);
    m_lastRasError = m_pRasValidateEntryNameA(nullptr, name);
    return m_lastRasError == 0 ? 0 : OnError(1);
}

int CUT_RAS::DeleteEntry(const char* name)
{
    if (!InitCheck(m_pRasDeleteEntryA))
        return OnError(92);
    m_lastRasError = m_pRasDeleteEntryA(nullptr, name);
    return m_lastRasError == 0 ? 0 : OnError(1);
}

int CUT_RAS::RenameEntry(const char* oldName, const char* newName)
{
    if (!InitCheck(m_pRasRenameEntryA))
        return OnError(92);
    m_lastRasError = m_pRasRenameEntryA(nullptr, oldName, newName);
    return m_lastRasError == 0 ? 0 : OnError(1);
}

int CUT_RAS::SetEntryProperties(const char* name, RASENTRY* entry, DWORD size)
{
    if (!InitCheck(m_pRasSetEntryPropertiesA))
        return OnError(92);
    m_lastRasError = m_pRasSetEntryPropertiesA(nullptr, name, entry, size, nullptr, 0);
    return m_lastRasError == 0 ? 0 : OnError(1);
}

int CUT_RAS::GetEntryProperties(const char* name, RASENTRY* entry, DWORD* size)
{
    if (!InitCheck(m_pRasGetEntryPropertiesA))
        return OnError(92);
    m_lastRasError = m_pRasGetEntryPropertiesA(nullptr, name, entry, size, nullptr, nullptr);
    if (m_lastRasError == 0)
        return 0;
    return OnError(m_lastRasError == ERROR_BUFFER_TOO_SMALL ? 35 : 1);
}

RASENTRY* CUT_RAS::GetRasEntry(const char* name, CUT_RAS* ras, RASENTRY*, DWORD* size)
{
    if (!ras)
        return nullptr;
    DWORD needed = 0;
    ras->GetEntryProperties(name, nullptr, &needed);
    if (needed < sizeof(DWORD))
        return nullptr;
    auto* entry = static_cast<RASENTRY*>(std::calloc(1, needed));
    if (!entry)
        return nullptr;
    entry->dwSize = RasEntrySize();
    if (ras->GetEntryProperties(name, entry, &needed) != 0) {
        std::free(entry);
        return nullptr;
    }
    if (size)
        *size = needed;
    return entry;
}

int CUT_RAS::SetSubEntryProperties(const char* name, DWORD subEntry, RASSUBENTRY* sub, DWORD size)
{
    if (!InitCheck(m_pRasSetSubEntryPropertiesA))
        return OnError(92);
    m_lastRasError = m_pRasSetSubEntryPropertiesA(nullptr, name, subEntry, sub, size, nullptr, 0);
    return m_lastRasError == 0 ? 0 : OnError(1);
}

int CUT_RAS::GetSubEntryProperties(const char* name, DWORD subEntry, RASSUBENTRY* sub, DWORD* size)
{
    if (!InitCheck(m_pRasGetSubEntryPropertiesA))
        return OnError(92);
    m_lastRasError = m_pRasGetSubEntryPropertiesA(nullptr, name, subEntry, sub, size, nullptr, nullptr);
    if (m_lastRasError == 0)
        return 0;
    return OnError(m_lastRasError == ERROR_BUFFER_TOO_SMALL ? 35 : 1);
}

int CUT_RAS::GetSubEntryHandle(DWORD subEntry, HRASCONN* hRasConn)
{
    if (!InitCheck(m_pRasGetSubEntryHandleA) || !m_hRasConn)
        return OnError(92);
    m_lastRasError = m_pRasGetSubEntryHandleA(m_hRasConn, subEntry, hRasConn);
    return m_lastRasError == 0 ? 0 : OnError(1);
}

// Stored dial parameters -----------------------------------------------

int CUT_RAS::SetDialEntryParams(const char* name, RASDIALPARAMS* params, BOOL removePassword)
{
    if (!InitCheck(m_pRasSetEntryDialParamsA))
        return OnError(92);
    if (!params)
        return OnError(36);
    CopyText(params->szEntryName, sizeof params->szEntryName, name ? name : "");
    m_lastRasError = m_pRasSetEntryDialParamsA(nullptr, params, removePassword);
    return m_lastRasError == 0 ? 0 : OnError(1);
}

int CUT_RAS::GetDialEntryParams(const char* name, RASDIALPARAMS* params, int* passwordSaved)
{
    if (!InitCheck(m_pRasGetEntryDialParamsA))
        return OnError(92);
    if (!params)
        return OnError(36);
    CopyText(params->szEntryName, sizeof params->szEntryName, name ? name : "");
    BOOL saved = 0;
    m_lastRasError = m_pRasGetEntryDialParamsA(nullptr, params, &saved);
    if (passwordSaved)
        *passwordSaved = saved;
    return m_lastRasError == 0 ? 0 : OnError(1);
}

int CUT_RAS::ClearEntryPassword(const char* name)
{
    RASDIALPARAMS params{};
    params.dwSize = RasDialParamsSize();
    return SetDialEntryParams(name, &params, 1);
}

int CUT_RAS::GetEntryPhoneNumber(const char* name, char* number, DWORD numberSize, char* areaCode,
                                 DWORD areaCodeSize)
{
    DWORD size = 0;
    RASENTRY* entry = GetRasEntry(name, this, nullptr, &size);
    if (!entry)
        return OnError(1);
    // The number fields lie in the part every layout shares.
    const std::string local = FieldText(entry->szLocalPhoneNumber, sizeof entry->szLocalPhoneNumber);
    const std::string area = FieldText(entry->szAreaCode, sizeof entry->szAreaCode);
    std::free(entry);
    if (number && local.size() < numberSize)
        CopyText(number, numberSize, local);
    if (areaCode && area.size() < areaCodeSize)
        CopyText(areaCode, areaCodeSize, area);
    return 0;
}

int CUT_RAS::GetEntryUserName(const char* name, char* userName, DWORD size)
{
    if (!InitCheck(m_pRasGetEntryDialParamsA))
        return OnError(92);
    if (!userName)
        return OnError(36);
    RASDIALPARAMS params{};
    params.dwSize = RasDialParamsSize();
    CopyText(params.szEntryName, sizeof params.szEntryName, name ? name : "");
    BOOL saved = 0;
    m_lastRasError = m_pRasGetEntryDialParamsA(nullptr, &params, &saved);
    if (m_lastRasError != 0)
        return OnError(static_cast<int>(m_lastRasError));
    const std::string text = FieldText(params.szUserName, sizeof params.szUserName);
    if (text.size() + 1 > size)
        return OnError(35);
    CopyText(userName, size, text);
    return 0;
}

int CUT_RAS::GetEntryPassword(const char* name, char* password, DWORD size, bool* saved)
{
    if (!InitCheck(m_pRasGetEntryDialParamsA))
        return OnError(92);
    if (!password)
        return OnError(36);
    RASDIALPARAMS params{};
    params.dwSize = RasDialParamsSize();
    CopyText(params.szEntryName, sizeof params.szEntryName, name ? name : "");
    BOOL passwordSaved = 0;
    m_lastRasError = m_pRasGetEntryDialParamsA(nullptr, &params, &passwordSaved);
    const size_t length = strnlen(params.szPassword, sizeof params.szPassword);
    int result = 0;
    if (m_lastRasError != 0) {
        result = OnError(static_cast<int>(m_lastRasError));
    } else if (length + 1 > size) {
        result = OnError(35);
    } else {
        std::memcpy(password, params.szPassword, length + 1);
        if (saved)
            *saved = passwordSaved == 1;
    }
    std::memset(params.szPassword, 0, sizeof params.szPassword);
    return result;
}

int CUT_RAS::EditPhonebookEntryDlg(HWND wnd, const char* name)
{
    if (!InitCheck(m_pRasEditPhonebookEntryA))
        return OnError(92);
    m_lastRasError = m_pRasEditPhonebookEntryA(static_cast<RASHWND>(wnd), nullptr, name);
    return m_lastRasError == 0 ? 0 : OnError(1);
}

// Statistics ------------------------------------------------------------

int CUT_RAS::GetStatistics(DWORD* bytesSent, DWORD* bytesReceived, DWORD* speed, DWORD* duration)
{
    if (!Is2000OrLater() || !InitCheck(m_pRasGetConnectionStatistics))
        return 0;
    RAS_STATS stats{};
    stats.dwSize = kStatisticsSize;
    m_lastRasError = m_pRasGetConnectionStatistics(m_hRasConn, &stats);
    if (m_lastRasError != 0)
        return 0;
    if (bytesSent)
        *bytesSent = stats.dwBytesXmited;
    if (bytesReceived)
        *bytesReceived = stats.dwBytesRcved;
    if (speed)
        *speed = stats.dwBps;
    if (duration)
        *duration = stats.dwConnectDuration;
    return 1;
}
