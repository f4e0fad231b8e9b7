// The dialing class: composing and checking the number, the dial with its
// progress per ISDN channel, and the hang-up.
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "brindl/RasInternal.h"
#include "brindl/UT_RAS.h"
#include "foundation/Trace.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

using brindl::CopyText;
using brindl::FieldText;
using brindl::Shield;

namespace {

constexpr size_t kMaxNumber = 127;
constexpr size_t kMaxLogin = 255;
// As long as the dial string the options take.
constexpr size_t kMaxPrefix = 10;
constexpr int kConfirmTries = 100;
constexpr int kHangUpPolls = 25;
constexpr DWORD kSubEntryConnected = RASCS_SubEntryConnected;

const char* const kPremiumPrefixes[] = {"0190", "0900", "0137", "0088", "012", "0700"};

const char* StateText(DWORD state)
{
    switch (state) {
    case RASCS_OpenPort:
        return "Opening Dialup Device";
    case RASCS_PortOpened:
        return "Dialup Device Opened";
    case RASCS_ConnectDevice:
        return "Dialing";
    case RASCS_DeviceConnected:
        return "Dial Complete";
    case RASCS_Authenticate:
        return "Authorizing";
    case RASCS_Authenticated:
        return "Authorized";
    case RASCS_Connected:
        return "Connection Complete";
    default:
        return ".....";
    }
}

// What a modem dials besides digits: tone and pulse, the pauses and the
// waits for a dial tone or for silence, the flash. Nothing that ends the
// dial string or sends the modem a command of its own.
bool IsDialModifier(char c)
{
    switch (c) {
    case '*': case '#': case ',': case '!': case '@': case 'W': case 'w':
    case 'P': case 'p': case 'T': case 't': case ' ': case '-':
        return true;
    default:
        return false;
    }
}

}  // namespace

// Checked on its own, not as the start of the number behind it: a
// switchboard's "0" followed by a local number that begins like a premium
// prefix is an ordinary call.
bool brindl::PlausiblePrefix(const std::string& prefix)
{
    if (prefix.size() > kMaxPrefix)
        return false;
    if (!std::all_of(prefix.begin(), prefix.end(), [](char c) { return (c >= '0' && c <= '9') || IsDialModifier(c); }))
        return false;
    const std::string digits = CUT_RAS::TrimNumber(prefix);
    return std::none_of(std::begin(kPremiumPrefixes), std::end(kPremiumPrefixes),
                        [&digits](const char* premium) { return digits.find(premium) != std::string::npos; });
}

namespace {

bool StartsWith(const std::string& text, size_t position, const char* prefix)
{
    return text.compare(position, std::char_traits<char>::length(prefix), prefix) == 0;
}

}  // namespace

void brindl::FillDialParams(RASDIALPARAMS& params, const char* userName, const char* password,
                            const std::string& number)
{
    if (userName)
        CopyText(params.szUserName, kMaxLogin + 1, userName);
    if (password)
        CopyText(params.szPassword, kMaxLogin + 1, password);
    CopyText(params.szDomain, sizeof params.szDomain, "");
    CopyText(params.szPhoneNumber, sizeof params.szPhoneNumber, number);
}

// Number checks -------------------------------------------------------------

std::string CUT_RAS::TrimNumber(const std::string& text)
{
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    return digits;
}

bool CUT_RAS::CheckCallByCall(const std::string& number, int position)
{
    if (position == 5)
        return StartsWith(number, 0, "010");
    if (position == 7)
        return StartsWith(number, 0, "019");
    return false;
}

// A premium prefix counts where the number starts, and right behind a
// call-by-call prefix: wherever else it occurs, it is part of an ordinary
// number.
bool CUT_RAS::ContolNumber(char* number)
{
    if (!number)
        return false;
    return Shield(
        [&] {
            const std::string digits = TrimNumber(number);
            for (const char* premium : kPremiumPrefixes) {
                if (StartsWith(digits, 0, premium))
                    return false;
                for (int position : {5, 7}) {
                    if (digits.size() > static_cast<size_t>(position) && StartsWith(digits, position, premium) &&
                        CheckCallByCall(digits, position))
                        return false;
                }
            }
            return true;
        },
        false);
}

bool CUT_RAS::ComposeNumber(const char* entryName, const char* dialPrefix, std::string& number)
{
    char local[RAS_MaxPhoneNumber + 1] = {};
    char area[RAS_MaxAreaCode + 1] = {};
    if (GetEntryPhoneNumber(entryName, local, sizeof local, area, sizeof area) != 0)
        return false;
    number = dialPrefix ? dialPrefix : "";
    if (area[0]) {
        if (area[0] != '0')
            number += '0';
        number += area;
    }
    number += local;
    if (number.size() > kMaxNumber)
        number.resize(kMaxNumber);
    return true;
}

// Dial ----------------------------------------------------------------------

int CUT_RAS::SetDialStatusCallback(HWND wnd, int channel, UINT msg)
{
    m_hStatusWnd = wnd;
    if (channel < 0 || channel > 1)
        return -1;
    m_statusMsg[channel] = msg;
    return 0;
}

void CUT_RAS::ResetDialVariables()
{
    for (int channel = 0; channel < 2; ++channel) {
        m_attemptDone[channel] = 0;
        m_dialSuccess[channel] = 0;
    }
    m_maxChannels = 1;
}

bool CUT_RAS::CheckDialAttemptComplete(int channels) const
{
    const int count = std::clamp(channels, 0, 2);
    if (count == 0)
        return true;
    for (int channel = 0; channel < count; ++channel) {
        const bool done = m_attemptDone[channel] != 0;
        if (done && !m_channelBundling)
            return true;
        if (!done && m_channelBundling)
            return false;
    }
    return m_channelBundling != 0;
}

int CUT_RAS::GetActiveChannels(const char* entryName)
{
    if (!IsNT4OrLater())
        return 1;
    DWORD size = 0;
    RASENTRY* stored = GetRasEntry(entryName, this, nullptr, &size);
    if (!stored)
        return 1;
    RASENTRY entry{};
    std::memcpy(&entry, stored, std::min<size_t>(size, sizeof entry));
    std::free(stored);
    if (entry.dwDialMode == RASEDM_DialAll && entry.dwSubEntries > 0)
        return static_cast<int>(entry.dwSubEntries);
    return 1;
}

int CUT_RAS::Dial(HWND, const char* entryName, const char* dialPrefix, const char* userName, const char* password,
                  const char*, int)
{
    return Shield(
        [&] {
            if (!InitCheck(m_pRasDialA))
                return OnError(92);
            {
                brindl::NotifierTargets& targets = brindl::Notifiers();
                std::unique_lock lock(targets.lock);
                brindl::WaitForNotifierHangUp(lock, this);
                targets.mg_pDialingRas = this;
                ++targets.generation;
            }
            if (m_hRasConn)
                HangUp();
            ResetDialVariables();
            // The error box of this dial must not show an earlier dial's error.
            m_channelError[0] = 0;
            m_channelError[1] = 0;
            m_bCancel = 0;

            RASDIALPARAMS params{};
            params.dwSize = RasDialParamsSize();
            std::string number;
            if (entryName && *entryName) {
                GetDialEntryParams(entryName, &params);
                ComposeNumber(entryName, dialPrefix, number);
            }
            const std::string prefix = dialPrefix ? dialPrefix : "";
            char* withoutPrefix = number.data() + std::min(prefix.size(), number.size());
            if (!brindl::PlausiblePrefix(prefix) || !ContolNumber(withoutPrefix)) {
                TraceMessage("Dial: number refused: %s", number.c_str());
                return 120;
            }

            brindl::FillDialParams(params, userName, password, number);
            TraceMessage("Dial: user = %s, number = %s", FieldText(params.szUserName, sizeof params.szUserName).c_str(),
                         number.c_str());

            SetMaxChannels(GetActiveChannels(entryName));
            if (IsNT4OrLater()) {
                params.dwSubEntry = 0;
                params.dwCallbackId = 0;
                m_lastRasError = m_pRasDialA(nullptr, nullptr, &params, 2,
                                             reinterpret_cast<void*>(&CUT_RAS::RasDialStatus2), &m_hRasConn);
            } else {
                m_lastRasError = m_pRasDialA(nullptr, nullptr, &params, 0,
                                             reinterpret_cast<void*>(&CUT_RAS::RasDialStatus), &m_hRasConn);
            }
            std::memset(params.szPassword, 0, sizeof params.szPassword);
            // No line reports why a dial that never started failed: its
            // start's answer is the first line's error.
            if (m_lastRasError != 0)
                m_channelError[0] = m_lastRasError;

            if (m_lastRasError == 0) {
                while (!m_bCancel && !CheckDialAttemptComplete(m_maxChannels)) {
                    platform::MSG msg;
                    if (platform::PeekMessage(&msg, HWND{}, 0, 0, platform::PM_NOREMOVE)) {
                        // The caller's own loop must see these: they stay queued.
                        if (msg.message == platform::WM_QUIT || msg.message == platform::WM_CLOSE)
                            break;
                        if (platform::PeekMessage(&msg, HWND{}, 0, 0, platform::PM_REMOVE)) {
                            platform::TranslateMessage(&msg);
                            platform::DispatchMessage(&msg);
                        }
                    } else {
                        platform::clock::Sleep(50);
                    }
                }
            }

            const int channels = std::min(m_maxChannels, 2);
            for (int channel = 0; channel < channels; ++channel) {
                if (!m_dialSuccess[channel])
                    continue;
                bool connected = IsConnected(m_hRasConn) == 1;
                for (int attempt = 0; !connected && attempt < kConfirmTries; ++attempt) {
                    TraceMessage("Einwahl status = %d", 0);
                    platform::clock::Sleep(100);
                    connected = IsConnected(m_hRasConn) == 1;
                }
                if (!connected) {
                    TraceMessage("Einwahl nicht erfolgreich");
                    break;
                }
                TraceMessage("Einwahl erfolgreich");
                return 0;
            }
            HangUp();
            return OnError(m_lastRasError != 0 ? 94 : 93);
        },
        94);
}

int CUT_RAS::DialCallback(UINT msg, DWORD state, DWORD error, DWORD channel)
{
    if (channel >= 2)
        return 1;
    brindl::NotifierTargets& targets = brindl::Notifiers();
    CUT_RAS* ras = nullptr;
    uint64_t generation = 0;
    HWND window{};
    UINT statusMsg = 0;
    const DWORD word = (error << 16) | (state & 0xFFFF);
    {
        std::lock_guard lock(targets.lock);
        ras = targets.mg_pDialingRas;
        if (!ras)
            return 1;
        generation = targets.generation;
        if (ras->m_maxChannels <= 1)
            channel = 0;
        ras->m_dialState[channel] = word;
        window = ras->m_hStatusWnd;
        statusMsg = ras->m_statusMsg[channel];
    }
    TraceMessage("DialCallback: channel = %u, %s, state = %u, error = %u, message = %u", channel, StateText(state),
                 state, error, msg);
    // Sent without the lock: the window's thread may destroy dialing objects meanwhile.
    if (window)
        platform::SendMessage(window, statusMsg, word, reinterpret_cast<platform::LPARAM>(StateText(state)));
    if (error == 0 && state != RASCS_Connected && state != kSubEntryConnected)
        return 1;
    std::lock_guard lock(targets.lock);
    if (targets.mg_pDialingRas != ras || targets.generation != generation)
        return 1;
    if (error == 0) {
        ras->m_dialSuccess[channel] = 1;
    } else {
        ras->m_dialSuccess[channel] = 0;
        ras->m_channelError[channel] = error;
    }
    ras->m_attemptDone[channel] = 1;
    return 1;
}

void CUT_RAS::RasDialStatus(UINT msg, RASCONNSTATE state, DWORD error) { DialCallback(msg, state, error, 0); }

DWORD CUT_RAS::RasDialStatus2(uintptr_t, DWORD subEntry, HRASCONN, UINT msg, RASCONNSTATE state, DWORD error, DWORD)
{
    // Sub-entry 0 (the whole connection) becomes a huge channel and is ignored.
    return static_cast<DWORD>(DialCallback(msg, state, error, subEntry - 1));
}

// State per channel ---------------------------------------------------------

DWORD CUT_RAS::GetDialState(int channel) const { return channel >= 0 && channel <= 1 ? m_dialState[channel].load() : 0; }

bool CUT_RAS::GetDialSuccess(int channel) const
{
    return channel >= 0 && channel <= 1 && m_dialSuccess[channel] != 0;
}

void CUT_RAS::SetDialSuccess(int channel, bool success)
{
    if (channel >= 0 && channel <= 1)
        m_dialSuccess[channel] = success ? 1 : 0;
}

int CUT_RAS::IsConnected(HRASCONN hRasConn)
{
    if (!InitCheck(m_pRasGetConnectStatusA))
        return 0;
    const HRASCONN handle = hRasConn ? hRasConn : m_hRasConn;
    if (!handle)
        return 0;
    RASCONNSTATUS status{};
    status.dwSize = RasConnStatusSize();
    m_lastRasError = m_pRasGetConnectStatusA(handle, &status);
    return m_lastRasError == 0 && status.rasconnstate == RASCS_Connected ? 1 : 0;
}

int CUT_RAS::IsConnected(int channel)
{
    if (channel < 0 || !IsNT4OrLater())
        return IsConnected(m_hRasConn);
    if (!IsConnected(m_hRasConn))
        return 0;
    HRASCONN sub = 0;
    if (GetSubEntryHandle(static_cast<DWORD>(channel) + 1, &sub) != 0 || !sub)
        return 0;
    return IsConnected(sub);
}

// Hang-up -------------------------------------------------------------------

int CUT_RAS::HangUp()
{
    TraceMessage("m_rasConn = %x", m_hRasConn);
    const int result = HangUp(m_hRasConn);
    TraceMessage("HangUp Retval = %d", result);
    if (result == 0)
        m_hRasConn = 0;
    return result;
}

// The line is gone when the manager no longer knows the handle or reports
// it disconnected. One that is still up after the polls did not hang up.
int CUT_RAS::HangUp(HRASCONN hRasConn)
{
    return Shield(
        [&] {
            if (!InitCheck(m_pRasHangUpA))
                return OnError(92);
            // The pause lets a line settle before it is dropped; with no
            // line there is nothing to wait for.
            if (!hRasConn)
                return 95;
            platform::clock::Sleep(250);
            m_lastRasError = m_pRasHangUpA(hRasConn);
            const bool refused = m_lastRasError != 0 && m_lastRasError != ERROR_INVALID_HANDLE;
            bool gone = true;
            if (!refused && m_pRasGetConnectStatusA) {
                gone = false;
                for (int poll = 0; poll < kHangUpPolls && !gone; ++poll) {
                    if (poll > 0)
                        platform::clock::Sleep(500);
                    RASCONNSTATUS status{};
                    status.dwSize = RasConnStatusSize();
                    const DWORD answer = m_pRasGetConnectStatusA(hRasConn, &status);
                    gone = answer == ERROR_INVALID_HANDLE ||
                           (answer == 0 && status.rasconnstate == RASCS_Disconnected);
                }
                platform::clock::Sleep(500);
            } else if (!refused) {
                platform::clock::Sleep(4000);
            }
            platform::clock::Sleep(250);
            TraceMessage("HangUp: error = %d", static_cast<int>(m_lastRasError));
            if (refused)
                return OnError(static_cast<int>(m_lastRasError));
            if (!gone)
                return OnError(ERROR_REQUEST_TIMEOUT);
            return 0;
        },
        1);
}
