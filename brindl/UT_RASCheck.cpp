// The dialing class: the check dials of the setup wizard, which start a
// dial and leave it to the caller, reporting by posted messages.
#include "brindl/RasInternal.h"
#include "brindl/UT_RAS.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

using brindl::CopyText;
using brindl::Shield;

namespace {

constexpr uint64_t kOpenPortLimitMs = 15000;

}  // namespace

int CUT_RAS::CheckError(DWORD rasError)
{
    if (rasError >= 1 && rasError <= 93)
        return 1;
    if (rasError == 127)
        return 1;
    if (rasError >= 602 && rasError <= 619)
        return 1;
    return rasError > 700 ? 1 : 0;
}

void CUT_RAS::PrepareCheck(const char* entryName, int userValue)
{
    brindl::NotifierTargets& targets = brindl::Notifiers();
    {
        // A notifier that still hangs up the line of this object's last
        // check finishes first: one hang-up of a line at a time.
        std::unique_lock lock(targets.lock);
        brindl::WaitForNotifierHangUp(lock, this);
    }
    HangUp();
    {
        std::lock_guard lock(targets.lock);
        targets.mg_checkUserValue = userValue;
        targets.mg_pCheckRas = this;
        targets.mg_checkStartTime = platform::clock::TickCount64();
        ++targets.generation;
    }
    m_dialParams = RASDIALPARAMS_NT{};
    m_dialParams.dwSize = RasDialParamsSize();
    TraceMessage("szEntry: %s", entryName ? entryName : "");
}

int CUT_RAS::StartCheckDial(const std::string& number, const char* userName, const char* password)
{
    brindl::FillDialParams(m_dialParams, userName, password, number);
    TraceMessage("DIAL: %s", number.c_str());
    m_lastRasError = m_pRasDialA(nullptr, nullptr, reinterpret_cast<RASDIALPARAMS*>(&m_dialParams), 0,
                                 reinterpret_cast<void*>(&CUT_RAS::RasCheckCallback), &m_hRasConn);
    std::memset(m_dialParams.szPassword, 0, sizeof m_dialParams.szPassword);
    TraceMessage("lastRASError: %d", static_cast<int>(m_lastRasError));
    if (CheckError(m_lastRasError))
        return static_cast<int>(m_lastRasError);
    if (m_lastRasError == 0)
        return 0;
    return OnError(94);
}

int CUT_RAS::RasDialCheck(const char* entryName, const char* dialPrefix, const char* userName, const char* password,
                          int userValue)
{
    return Shield(
        [&] {
            if (!InitCheck(m_pRasDialA))
                return OnError(92);
            PrepareCheck(entryName, userValue);
            std::string number;
            if (entryName && *entryName) {
                GetDialEntryParams(entryName, reinterpret_cast<RASDIALPARAMS*>(&m_dialParams));
                if (!ComposeNumber(entryName, dialPrefix, number))
                    return OnError(94);
            }
            // The check dials the entry's real number: the same refusals as a
            // dial, or a device proved with a prefix would never dial later.
            const std::string prefix = dialPrefix ? dialPrefix : "";
            char* withoutPrefix = number.data() + std::min(prefix.size(), number.size());
            if (!brindl::PlausiblePrefix(prefix) || !ContolNumber(number.data()) || !ContolNumber(withoutPrefix)) {
                TraceMessage("RasDialCheck: number refused: %s", number.c_str());
                return 120;
            }
            return StartCheckDial(number, userName, password);
        },
        94);
}

int CUT_RAS::RasDeviceCheck(HWND, const char* entryName)
{
    return Shield(
        [&] {
            if (!InitCheck(m_pRasDialA))
                return OnError(92);
            PrepareCheck(entryName, 0);
            if (entryName && *entryName) {
                GetDialEntryParams(entryName, reinterpret_cast<RASDIALPARAMS*>(&m_dialParams));
                std::string ignored;
                ComposeNumber(entryName, nullptr, ignored);
            }
            // Only whether the device reacts counts: no login, the number "0".
            CopyText(m_dialParams.szUserName, sizeof m_dialParams.szUserName, "");
            CopyText(m_dialParams.szPassword, sizeof m_dialParams.szPassword, "");
            return StartCheckDial("0", nullptr, nullptr);
        },
        94);
}

DWORD CUT_RAS::CheckOpenPortTimeout(DWORD state, DWORD error, CUT_RAS* ras, uint64_t startTime)
{
    if (state != RASCS_PortOpened)
        return error;
    const uint64_t elapsed = platform::clock::TickCount64() - startTime;
    TraceMessage("RASCS_OpenPort timediff = %d", static_cast<int>(elapsed / 1000));
    if (elapsed < kOpenPortLimitMs)
        return error;
    TraceMessage("before RASCS_OpenPort HangUp");
    {
        // Called with the notifier lock held.
        brindl::NotifierHangUp hangingUp(ras);
        ras->HangUp();
    }
    TraceMessage("after RASCS_OpenPort HangUp");
    return ERROR_FROM_DEVICE;
}

// Holds the lock, but for the port time-out's hang-up, through which the
// check object stays all the same.
void CUT_RAS::RasCheckCallback(UINT, RASCONNSTATE state, DWORD error)
{
    brindl::NotifierTargets& targets = brindl::Notifiers();
    std::lock_guard lock(targets.lock);
    CUT_RAS* ras = targets.mg_pCheckRas;
    if (!ras)
        return;
    // The check's own: another may begin while its hang-up runs.
    const int userValue = targets.mg_checkUserValue;
    Shield(
        [&] {
            error = CheckOpenPortTimeout(state, error, ras, targets.mg_checkStartTime);
            TraceMessage("RasCheckCallback: rasconnstate: %d, error: %d", static_cast<int>(state),
                         static_cast<int>(error));
            if (ras->m_hStatusWnd) {
                const DWORD word = (error << 16) | (state & 0xFFFF);
                platform::PostMessage(ras->m_hStatusWnd, userValue ? mg_nDefaultRasCheckMsg : mg_nDefaultRasMsg, word,
                                      userValue ? userValue : 0);
            }
            return 0;
        },
        0);
}
