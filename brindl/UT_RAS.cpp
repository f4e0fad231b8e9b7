// The dialing class: construction, binding of RAS, the Windows classes with
// their structure sizes, and the error texts.
#include "brindl/UT_RAS.h"

#include <cstdio>
#include <cstdlib>

#include "brindl/RasInternal.h"
#include "foundation/Trace.h"
#include "platform/Library.h"
#include "platform/OsVersion.h"
#include "platform/SystemMessages.h"
#include "rasapi/RasErrors.h"

namespace brindl {

NotifierTargets& Notifiers()
{
    // Notifier threads of RAS may outlive the library's static objects.
    static NotifierTargets* targets = new NotifierTargets;
    return *targets;
}

NotifierHangUp::NotifierHangUp(const CUT_RAS* ras) : m_ras(ras)
{
    NotifierTargets& targets = Notifiers();
    targets.hangingUp.push_back(ras);
    targets.lock.unlock();
}

NotifierHangUp::~NotifierHangUp()
{
    NotifierTargets& targets = Notifiers();
    targets.lock.lock();
    targets.hangingUp.erase(std::find(targets.hangingUp.begin(), targets.hangingUp.end(), m_ras));
    targets.hungUp.notify_all();
}

void WaitForNotifierHangUp(std::unique_lock<std::mutex>& lock, const CUT_RAS* ras)
{
    NotifierTargets& targets = Notifiers();
    targets.hungUp.wait(lock, [&] {
        return std::find(targets.hangingUp.begin(), targets.hangingUp.end(), ras) == targets.hangingUp.end();
    });
}

}  // namespace brindl

using brindl::Shield;

namespace {

constexpr size_t kErrorTextLength = 322;
constexpr size_t kSystemTextLength = 255;
constexpr const char* kUnknownError = "Unbekannter Fehler. Bitte versuchen sie es erneut";

// Sizes per class: 9x, NT 4, 2000, XP and later; Win32s has none.
DWORD SizeForClass(const DWORD (&sizes)[4])
{
    const int osClass = CUT_RAS::OsClass();
    return osClass >= 1 && osClass <= 4 ? sizes[osClass - 1] : 0;
}

template <class Fn>
void Bind(void* library, Fn& pointer, const char* name)
{
    pointer = reinterpret_cast<Fn>(platform::GetProcAddress(library, name));
}

}  // namespace

CUT_RAS::CUT_RAS() = default;

CUT_RAS::~CUT_RAS()
{
    m_bCancel = 1;
    {
        brindl::NotifierTargets& targets = brindl::Notifiers();
        std::unique_lock lock(targets.lock);
        // A notifier that hangs up this object's line still uses it.
        brindl::WaitForNotifierHangUp(lock, this);
        if (targets.mg_pDialingRas == this || targets.mg_pCheckRas == this) {
            if (targets.mg_pDialingRas == this)
                targets.mg_pDialingRas = nullptr;
            if (targets.mg_pCheckRas == this)
                targets.mg_pCheckRas = nullptr;
            ++targets.generation;
        }
    }
    if (m_hangUpOnDestroy)
        HangUp();
    platform::FreeLibrary(m_hRasApi);
    platform::FreeLibrary(m_hRnaph);
    FreeLists();
}

void CUT_RAS::FreeLists()
{
    delete[] m_pDevices;
    delete[] m_pConnections9x;
    delete[] m_pConnectionsNT;
    delete[] m_pConnections2000;
    delete[] m_pConnectionsXP;
    delete[] m_pEntryNames9x;
    delete[] m_pEntryNames2000;
    m_pDevices = nullptr;
    m_pConnections9x = nullptr;
    m_pConnectionsNT = nullptr;
    m_pConnections2000 = nullptr;
    m_pConnectionsXP = nullptr;
    m_pEntryNames9x = nullptr;
    m_pEntryNames2000 = nullptr;
}

int CUT_RAS::OnError(int code) { return code; }

int CUT_RAS::OsClass()
{
    return platform::WindowsClass();
}

bool CUT_RAS::IsNT4OrLater()
{
    const platform::OsVersionInfo v = platform::GetOsVersion();
    return v.platformId == platform::kPlatformWin32NT && v.major > 3;
}

bool CUT_RAS::Is2000OrLater()
{
    const platform::OsVersionInfo v = platform::GetOsVersion();
    return v.platformId == platform::kPlatformWin32NT && v.major > 4;
}

DWORD CUT_RAS::RasEntrySize()
{
    return SizeForClass({sizeof(RASENTRY_9X), sizeof(RASENTRY_NT), sizeof(RASENTRY_2000), sizeof(RASENTRY_XP)});
}

DWORD CUT_RAS::RasDialParamsSize()
{
    return SizeForClass(
        {sizeof(RASDIALPARAMS_9X), sizeof(RASDIALPARAMS_NT), sizeof(RASDIALPARAMS_NT), sizeof(RASDIALPARAMS_NT)});
}

DWORD CUT_RAS::RasConnStatusSize()
{
    return SizeForClass({sizeof(RASCONNSTATUS_9X), sizeof(RASCONNSTATUS_NT), sizeof(RASCONNSTATUS_NT),
                         sizeof(RASCONNSTATUS_NT)});
}

DWORD CUT_RAS::RasConnSize()
{
    return SizeForClass({sizeof(RASCONN_9X), sizeof(RASCONN_NT), sizeof(RASCONN_2000), sizeof(RASCONN_XP)});
}

DWORD CUT_RAS::RasEntryNameSize()
{
    return SizeForClass(
        {sizeof(RASENTRYNAME_9X), sizeof(RASENTRYNAME_9X), sizeof(RASENTRYNAME_2000), sizeof(RASENTRYNAME_2000)});
}

int CUT_RAS::InitRAS()
{
    return Shield(
        [&] {
            m_bRasBound = 0;
            if (!m_hRasApi)
                m_hRasApi = platform::LoadLibrary("RASAPI32.DLL");
            if (!m_hRasApi)
                return 92;
            Bind(m_hRasApi, m_pRasDialA, "RasDialA");
            Bind(m_hRasApi, m_pRasHangUpA, "RasHangUpA");
            Bind(m_hRasApi, m_pRasGetConnectStatusA, "RasGetConnectStatusA");
            Bind(m_hRasApi, m_pRasGetConnectionStatistics, "RasGetConnectionStatistics");
            Bind(m_hRasApi, m_pRasGetSubEntryPropertiesA, "RasGetSubEntryPropertiesA");
            Bind(m_hRasApi, m_pRasSetSubEntryPropertiesA, "RasSetSubEntryPropertiesA");
            Bind(m_hRasApi, m_pRasGetSubEntryHandleA, "RasGetSubEntryHandleA");
            Bind(m_hRasApi, m_pRasEnumConnectionsA, "RasEnumConnectionsA");
            Bind(m_hRasApi, m_pRasEnumEntriesA, "RasEnumEntriesA");
            Bind(m_hRasApi, m_pRasEnumDevicesA, "RasEnumDevicesA");
            Bind(m_hRasApi, m_pRasCreatePhonebookEntryA, "RasCreatePhonebookEntryA");
            Bind(m_hRasApi, m_pRasEditPhonebookEntryA, "RasEditPhonebookEntryA");
            Bind(m_hRasApi, m_pRasSetEntryDialParamsA, "RasSetEntryDialParamsA");
            Bind(m_hRasApi, m_pRasGetEntryDialParamsA, "RasGetEntryDialParamsA");
            Bind(m_hRasApi, m_pRasGetCountryInfoA, "RasGetCountryInfoA");
            Bind(m_hRasApi, m_pRasGetEntryPropertiesA, "RasGetEntryPropertiesA");
            Bind(m_hRasApi, m_pRasSetEntryPropertiesA, "RasSetEntryPropertiesA");
            Bind(m_hRasApi, m_pRasRenameEntryA, "RasRenameEntryA");
            Bind(m_hRasApi, m_pRasDeleteEntryA, "RasDeleteEntryA");
            Bind(m_hRasApi, m_pRasValidateEntryNameA, "RasValidateEntryNameA");

            // Windows 95 without the newer RAS keeps the phone-book functions in RNAPH.
            if (!m_pRasEnumDevicesA) {
                if (!m_hRnaph)
                    m_hRnaph = platform::LoadLibrary("RNAPH.DLL");
                if (!m_hRnaph)
                    return 92;
                auto fill = [&](auto& pointer, const char* name) {
                    if (!pointer)
                        Bind(m_hRnaph, pointer, name);
                };
                fill(m_pRasEnumDevicesA, "RasEnumDevicesA");
                fill(m_pRasCreatePhonebookEntryA, "RasCreatePhonebookEntryFuncA");
                fill(m_pRasEditPhonebookEntryA, "RasEditPhonebookEntryA");
                fill(m_pRasSetEntryDialParamsA, "RasSetEntryDialParamsA");
                fill(m_pRasGetEntryDialParamsA, "RasGetEntryDialParamsA");
                fill(m_pRasGetCountryInfoA, "RasGetCountryInfoA");
                fill(m_pRasGetEntryPropertiesA, "RasGetEntryPropertiesA");
                fill(m_pRasSetEntryPropertiesA, "RasSetEntryPropertiesA");
                fill(m_pRasGetSubEntryPropertiesA, "RasGetSubEntryPropertiesA");
                fill(m_pRasSetSubEntryPropertiesA, "RasSetSubEntryPropertiesA");
                fill(m_pRasGetSubEntryHandleA, "RasGetSubEntryHandleA");
                fill(m_pRasRenameEntryA, "RasRenameEntryA");
                fill(m_pRasDeleteEntryA, "RasDeleteEntryA");
                fill(m_pRasValidateEntryNameA, "RasValidateEntryNameA");
                if (!m_pRasEnumDevicesA)
                    return 92;
            }

            if (!m_pRasCreatePhonebookEntryA || !m_pRasEditPhonebookEntryA || !m_pRasSetEntryDialParamsA ||
                !m_pRasGetEntryDialParamsA || !m_pRasGetCountryInfoA || !m_pRasGetEntryPropertiesA ||
                !m_pRasSetEntryPropertiesA || !m_pRasRenameEntryA || !m_pRasDeleteEntryA ||
                !m_pRasValidateEntryNameA || !m_pRasDialA || !m_pRasHangUpA || !m_pRasGetConnectStatusA ||
                !m_pRasEnumEntriesA || !m_pRasEnumConnectionsA)
                return 92;

            // A RAS manager that cannot start answers every status question
            // with 711, one that is stuck with 638 after a while.
            RASCONNSTATUS status{};
            status.dwSize = RasConnStatusSize();
            m_lastRasError = m_pRasGetConnectStatusA(m_hRasConn, &status);
            if (m_lastRasError == ERROR_RASMAN_CANNOT_INITIALIZE || m_lastRasError == ERROR_REQUEST_TIMEOUT)
                return 92;
            m_bRasBound = 1;
            return 0;
        },
        92);
}

int CUT_RAS::GetRASErrorString(DWORD code, char* text)
{
    if (!text)
        return OnError(36);
    return Shield(
        [&] {
            std::string message;
            if (const char* sentence = rasapi::RasErrorSentence(code)) {
                message = std::to_string(code) + " " + sentence + " ";
            } else if (std::optional<std::string> system = platform::SystemMessageText(code)) {
                message = system->substr(0, kSystemTextLength);
            } else {
                message = kUnknownError;
            }
            brindl::CopyText(text, kErrorTextLength + 1, message);
            return 0;
        },
        1);
}

int CUT_RAS::GetRASDialErrorString(int channel, char* text)
{
    if (channel < 0 || channel > 1)
        return -1;
    return GetRASErrorString(m_channelError[channel], text);
}
