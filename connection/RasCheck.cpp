#include "connection/RasCheck.h"

#include <algorithm>
#include <cstring>

#include "brindl/UT_RAS.h"
#include "connection/DeviceCheckPage.h"
#include "connection/MainWindowIds.h"
#include "connection/RasDialHelper.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "platform/Text.h"

namespace {

constexpr int kModemCount = 25;
constexpr int kUserInitChars = 50;
constexpr unsigned kCheckLimitMs = 300000;

const char* StateText(int state)
{
    switch (state) {
    case 0: return "Opening Dialup Device";
    case 1: return "Dialup Device Opened";
    case 2: return "Dialing";
    case 3: return "Dial Complete";
    case 5: return "Authorizing";
    case 14: return "Authorized";
    case 8192: return "Connection Complete";
    default: return nullptr;
    }
}

}  // namespace

RasCheck::RasCheck(CUT_RAS* ras, RasEntryOperations* rasEntry) : m_pRas(ras), m_pRasEntry(rasEntry) {}

RasCheck::~RasCheck()
{
    TraceMessage("~RasCheck 1");
    // Nothing to drop for a check that never dialed; a hang-up costs a
    // second of waiting.
    if (m_dialed)
        HangUp();
    TraceMessage("~RasCheck 2");
}

void RasCheck::Init(CSettings* settings, const std::string& entryName)
{
    m_pSettings = settings;
    m_entryName = entryName;
    if (settings)
        SetFreeAccount(settings->GetFreeAccountNumber(), settings->GetFreeAccountUserName(),
                       settings->GetFreeAccountPassword());
}

void RasCheck::SetDialPrefix(const std::string& prefix)
{
    m_dialPrefix = prefix;
    m_savedDialPrefix = prefix;
}

void RasCheck::SetFreeAccount(const std::string& number, const std::string& userName, const std::string& password)
{
    m_number = number;
    m_userName = userName;
    m_password = password;
}

int RasCheck::StartCheck(DeviceCheckPage* page, const std::string& deviceName, const std::string& deviceType,
                         int family, int attemptCount, int retryDelayMs)
{
    if (!m_pRas || !m_pRasEntry)
        return 92;
    m_deviceName = deviceName;
    m_deviceType = deviceType;
    m_family = family;
    m_attemptCount = attemptCount;
    m_retryDelayMs = retryDelayMs;
    if (page)
        page->PostMessage(devicecheck::WM_CHECK_PROGRESS, 18, 0);

    CRasDialHelper helper(m_pSettings, m_pRasEntry, m_pRas);
    const int prepared = helper.CreateOrEditEntry(m_entryName, deviceName, deviceType, m_number, m_userName,
                                                  m_password);
    if (prepared != 0)
        return prepared;
    if (!devicecheck::EntryOnDevice(m_pRas, m_entryName, deviceName, deviceType))
        return devicecheck::kNoDevice;

    m_processKiller.CloseProgram("rnaapp.exe");
    m_modemNames.clear();
    for (int i = 0; i < kModemCount; ++i) {
        char name[1024] = {};
        m_modemInfo.GetModemNameExt(i, name, sizeof name);
        if (name[0] && !std::strstr(name, "IP Virtual Modem"))
            m_modemNames.emplace_back(name);
    }
    if (std::find(m_modemNames.begin(), m_modemNames.end(), deviceName) != m_modemNames.end()) {
        // A second attempt must not save the string the first one changed.
        if (m_changedModem != deviceName) {
            char userInit[kUserInitChars + 1] = {};
            m_modemInfo.GetModemUserInit(deviceName.c_str(), userInit, sizeof userInit);
            m_savedUserInit = userInit;
        }
        ChangeUserInitString(deviceName);
    }
    m_processKiller.CloseProgram("rnaapp.exe");

    if (page) {
        m_pRas->SetDialStatusCallback(page->GetSafeHwnd(), 0, mainwnd::WM_DIALSTATUS_LINE0);
        m_pRas->SetDialStatusCallback(page->GetSafeHwnd(), 1, mainwnd::WM_DIALSTATUS_LINE1);
        page->KillTimer(devicecheck::TIMER_RASCHECK);
        page->SetTimer(devicecheck::TIMER_RASCHECK, kCheckLimitMs);
    }
    m_savedDialPrefix = m_dialPrefix;
    m_dialed = true;
    const int result = m_pRas->RasDialCheck(m_entryName.c_str(), m_dialPrefix.c_str(), m_userName.c_str(),
                                            m_password.c_str(), family);
    // The next attempt tries the other choice of outside-line digit.
    if (result == 0)
        m_dialPrefix = m_dialPrefix.empty() ? "0" : "";
    return result;
}

void RasCheck::ChangeUserInitString(const std::string& deviceName)
{
    if (!(m_dialPrefix.rfind("00", 0) == 0 || m_dialPrefix.size() == 1))
        return;
    TraceMessage("ChangeUserInitString2");
    unsigned char properties[CModemInfo::kPropertiesSize] = {};
    if (m_modemInfo.GetModemProperties(deviceName.c_str(), properties, sizeof properties) != 0)
        return;
    TraceMessage("ChangeUserInitString3");
    uint32_t dialOptions = 0;
    std::memcpy(&dialOptions, properties, sizeof dialOptions);
    if (!(dialOptions & CModemInfo::kDialOptionWaitForDialTone))
        return;
    TraceMessage("ChangeUserInitString4");
    char userInit[kUserInitChars + 1] = {};
    m_modemInfo.GetModemUserInit(deviceName.c_str(), userInit, sizeof userInit);
    std::string text = userInit;
    std::string compact = platform::AsciiUpper(platform::TrimBlanks(text));
    std::erase(compact, ' ');
    TraceMessage("ChangeUserInitString: %s:", compact.c_str());
    if (compact.find("X3") != std::string::npos)
        return;
    text += compact.empty() ? "ATX3" : "X3";
    TraceMessage("ChangeUserInitString5");
    if (m_modemInfo.SetModemUserInit(deviceName.c_str(), text.c_str()) == 0)
        m_changedModem = deviceName;
    TraceMessage("ChangeUserInitString6");
}

int RasCheck::RestoreUserInitString()
{
    if (m_changedModem.empty())
        return 0;
    const std::string modem = m_changedModem;
    m_changedModem.clear();
    if (std::find(m_modemNames.begin(), m_modemNames.end(), modem) == m_modemNames.end())
        return 0;
    m_modemInfo.SetModemUserInit(modem.c_str(), m_savedUserInit.c_str());
    return 1;
}

int RasCheck::RasMsgCheck(DeviceCheckPage* page, platform::DWORD stateWord, int userValue)
{
    if (!m_pRas || !m_pRasEntry)
        return 92;
    const int state = static_cast<int>(stateWord & 0xFFFF);
    const int error = static_cast<int>(stateWord >> 16);
    TraceMessage("RasMsgCheck: rasconnstate: %d, error: %d", state, error);
    if (error == 0) {
        static constexpr std::pair<int, int> kProgress[] = {{0, 19}, {1, 20}, {2, 21}, {3, 22}, {5, 24}, {14, 25}};
        for (const auto& [from, code] : kProgress)
            if (state == from && page)
                page->PostMessage(devicecheck::WM_CHECK_PROGRESS, code, 0);
        if (state == 8192 && page) {
            page->PostMessage(devicecheck::WM_CHECK_PROGRESS, 23, 0);
            page->PostMessage(devicecheck::WM_CHECK_CONNECTED, static_cast<platform::WPARAM>(userValue), 0);
        }
        if (const char* text = StateText(state))
            TraceMessage("RasMsgCheck: state = %d; %s", state, text);
        return 0;
    }
    ++m_attemptCount;
    m_lastRasError = error;
    HangUp();
    TraceMessage("RasMsgCheck: timeout: %d", m_retryDelayMs);
    if (page) {
        const auto wParam = static_cast<platform::WPARAM>((static_cast<platform::DWORD>(m_retryDelayMs) << 16) |
                                                          (static_cast<platform::DWORD>(userValue) & 0xFFFF));
        const auto lParam = static_cast<platform::LPARAM>((static_cast<platform::DWORD>(m_attemptCount) << 16) |
                                                          (static_cast<platform::DWORD>(error) & 0xFFFF));
        page->PostMessage(devicecheck::MYWM_ERRORHANDLING, wParam, lParam);
    }
    return 0;
}

void RasCheck::HangUp()
{
    if (!m_pRas)
        return;
    TraceMessage("before RasCheck::HangUp");
    const int step = devicecheck::HangUpCheckEntry(m_pRas, m_entryName, "RasCheck");
    TraceMessage("after RasCheck::HangUp %d", step);
}
