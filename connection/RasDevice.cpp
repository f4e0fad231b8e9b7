#include "connection/RasDevice.h"

#include "brindl/UT_RAS.h"
#include "connection/DeviceCheckPage.h"
#include "connection/MainWindowIds.h"
#include "connection/RasDialHelper.h"
#include "connection/RasEntryOperations.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"

namespace {

constexpr unsigned kAnswerLimitMs = 30000;
constexpr unsigned kUsableWaitMs = 2000;
constexpr unsigned kRetryWaitMs = 5000;
constexpr int kRetries = 3;

bool IsRetryable(int result) { return result == 127 || (result >= 602 && result <= 619); }

}  // namespace

RasDevice::RasDevice(CUT_RAS* ras, RasEntryOperations* rasEntry) : m_pRas(ras), m_pRasEntry(rasEntry) {}

RasDevice::~RasDevice()
{
    if (m_dialed)
        HangUp();
}

int RasDevice::Init(CSettings* settings, const std::string& entryName)
{
    m_pSettings = settings;
    m_entryName = entryName;
    if (!m_pRas || !m_pRasEntry)
        return 92;
    if (m_pRasEntry->DoesEntryExist(*m_pRas, entryName))
        m_pRas->DeleteEntry(entryName.c_str());
    return 0;
}

int RasDevice::StartCheck(DeviceCheckPage* page, const std::vector<std::string>& isdnDevices,
                          const std::vector<std::string>& modemDevices)
{
    m_devices.clear();
    m_types.clear();
    for (const std::string& name : isdnDevices) {
        m_devices.push_back(name);
        m_types[name] = "isdn";
    }
    for (const std::string& name : modemDevices) {
        m_devices.push_back(name);
        m_types[name] = "modem";
    }
    m_position = 0;
    m_lastPosition = static_cast<size_t>(-1);
    m_retryCounter = 0;
    return CheckNext(page);
}

int RasDevice::CheckNext(DeviceCheckPage* page)
{
    int result = CheckCurrent(page);
    while (result != 0 && m_position < m_devices.size()) {
        ReportFailure(page, result);
        result = CheckCurrent(page);
    }
    if (result == devicecheck::kNoLineLeft || (result != 0 && m_position >= m_devices.size())) {
        TraceMessage("ALL_DEVICES_CHECKED");
        ReportFailure(page, result);
        if (page)
            page->PostMessage(devicecheck::WM_CHECK_FINISHED, devicecheck::ALL_RAS_DEVICES_CHECKED, 0);
    }
    return result;
}

int RasDevice::PrepareCheckEntry(const std::string& type)
{
    const std::string folder = m_pSettings ? m_pSettings->GetProgramFolder() : std::string();
    if (!m_pRasEntry->DoesEntryExist(*m_pRas, m_entryName)) {
        const int added = m_pRasEntry->AddEntry(m_entryName, *m_pRas, "0", type, m_deviceName, folder, "", "", true);
        TraceMessage(added == 0 ? "Erstellen des RASEntries erfolgreich" : "Erstellen des RASEntries fehlgeschlagen");
    }
    const int edited =
        m_pRasEntry->EditEntry(m_entryName, *m_pRas, "0", type, m_deviceName, folder, "", "", false, false, true);
    TraceMessage(edited == 0 ? "Editieren des RASEntries erfolgreich" : "Editieren des RASEntries fehlgeschlagen");
    return edited;
}

int RasDevice::CheckCurrent(DeviceCheckPage* page)
{
    if (!page)
        return devicecheck::kNoPage;
    if (m_position >= m_devices.size())
        return devicecheck::kNoLineLeft;
    if (!m_pRas || !m_pRasEntry)
        return 92;
    page->KillTimer(devicecheck::TIMER_RAS);
    m_deviceName = m_devices[m_position];
    SetCheckStatusText(page, m_pSettings, m_deviceName, 1);
    TraceMessage("Check RAS Device: %s", m_deviceName.c_str());

    int result = 1;
    std::string type;
    if (GetDeviceType(m_deviceName, type))
        result = PrepareCheckEntry(type);
    if (result == 0 && !devicecheck::EntryOnDevice(m_pRas, m_entryName, m_deviceName, type))
        result = devicecheck::kNoDevice;
    if (result == 0) {
        page->SetTimer(devicecheck::TIMER_RAS, kAnswerLimitMs);
        m_pRas->SetDialStatusCallback(page->GetSafeHwnd(), 0, mainwnd::WM_DIALSTATUS_LINE0);
        m_pRas->SetDialStatusCallback(page->GetSafeHwnd(), 1, mainwnd::WM_DIALSTATUS_LINE1);
        m_dialed = true;
        result = m_pRas->RasDeviceCheck(page->GetSafeHwnd(), m_entryName.c_str());
    }
    TraceMessage("m_posLastRasDevices = %x, m_posRasDevices = %x, m_connectionCounter = %d",
                 static_cast<unsigned>(m_lastPosition), static_cast<unsigned>(m_position), m_retryCounter);
    if (IsRetryable(result)) {
        m_retryCounter = m_position == m_lastPosition ? m_retryCounter + 1 : 0;
        m_lastPosition = m_position;
        if (m_retryCounter < kRetries) {
            page->KillTimer(devicecheck::TIMER_RAS);
            page->KillTimer(devicecheck::TIMER_RAS_RETRY);
            page->SetTimer(devicecheck::TIMER_RAS_RETRY, kRetryWaitMs);
            return 0;
        }
    }
    if (result != 0)
        page->KillTimer(devicecheck::TIMER_RAS);
    m_lastPosition = m_position;
    ++m_position;
    return result;
}

void RasDevice::ReportFailure(DeviceCheckPage* page, int code)
{
    const std::string text = devicecheck::ResultText(m_pSettings, code);
    TraceMessage("Fehler an Ras DEVICE: %s: Error: %d, %s", m_deviceName.c_str(), code, text.c_str());
    SetCheckStatusText(page, m_pSettings, m_deviceName, 6);
}

int RasDevice::RasMsg(DeviceCheckPage* page, platform::DWORD stateWord)
{
    if (!m_pRas || !m_pRasEntry)
        return 92;
    const int state = static_cast<int>(stateWord & 0xFFFF);
    const int error = static_cast<int>(stateWord >> 16);
    TraceMessage("RasMsg: rasconnstate: %d, error: %d", state, error);
    if (error == 0) {
        if (state >= 0 && state <= 2)
            SetCheckStatusText(page, m_pSettings, m_deviceName, state + 2);
        return 0;
    }
    HangUp();
    if (page)
        page->KillTimer(devicecheck::TIMER_RAS);
    if (!devicecheck::IsUsableDeviceError(error)) {
        CheckNext(page);
        TraceMessage("device with error: %s", m_deviceName.c_str());
    } else if (page) {
        page->KillTimer(devicecheck::TIMER_DIAL_RAS);
        page->SetTimer(devicecheck::TIMER_DIAL_RAS, kUsableWaitMs);
    }
    return 0;
}

void RasDevice::OnCheckTimer(DeviceCheckPage* page)
{
    TraceMessage("TIMER_RAS");
    HangUp();
    ReportFailure(page, devicecheck::kRasTimeout);
    CheckNext(page);
}

void RasDevice::OnDialTimer(DeviceCheckPage* page)
{
    TraceMessage("TIMER_DIAL_RAS");
    if (page)
        page->KillTimer(devicecheck::TIMER_RAS);
    SetCheckStatusText(page, m_pSettings, m_deviceName, 5);
}

bool RasDevice::GetDeviceType(const std::string& name, std::string& type) const
{
    const auto it = m_types.find(name);
    if (it == m_types.end())
        return false;
    type = it->second;
    return true;
}

void RasDevice::HangUp()
{
    if (!m_pRas)
        return;
    devicecheck::HangUpCheckEntry(m_pRas, m_entryName, "RasDevice");
}
