#include "connection/TapiDevice.h"

#include <algorithm>

#include "connection/DeviceCheckPage.h"
#include "foundation/Trace.h"

namespace {

constexpr platform::DWORD kListSize = 10240;
constexpr char kSeparator[] = "@@#@@";
constexpr unsigned kCallLimitMs = 60000;
constexpr unsigned kUsableWaitMs = 3000;

}  // namespace

TapiDevice::~TapiDevice()
{
    TraceMessage("~TapiDevice 1");
    TapiComm::CloseLine();
    TraceMessage("~TapiDevice 2");
}

void TapiDevice::CollectTapiDevices(std::vector<std::string>& candidates, const std::vector<std::string>& skip)
{
    std::string list(kListSize, '\0');
    platform::DWORD length = 0;
    m_tapi.GetDeviceList(list.data(), kListSize, &length);
    list.resize(std::min<size_t>(length, list.size()));
    // Only a name followed by the separator counts.
    size_t start = 0;
    for (size_t end; (end = list.find(kSeparator, start)) != std::string::npos; start = end + sizeof kSeparator - 1) {
        const std::string name = list.substr(start, end - start);
        if (std::find(skip.begin(), skip.end(), name) != skip.end())
            continue;
        const auto it = std::find(candidates.begin(), candidates.end(), name);
        if (it == candidates.end())
            continue;
        if (m_tapi.OpenLine(name.c_str()) != 0)
            continue;
        TraceMessage("Add TAPI device: %s", name.c_str());
        m_lines.push_back(name);
        candidates.erase(it);
        TapiComm::CloseLine();
    }
}

int TapiDevice::StartCheck(DeviceCheckPage* page)
{
    if (page)
        m_tapi.RegisterWindowForEvents(page->GetSafeHwnd());
    m_position = 0;
    return CheckNext(page);
}

int TapiDevice::CheckNext(DeviceCheckPage* page)
{
    int result = CheckCurrent(page);
    while (result != 0 && m_position < m_lines.size()) {
        ReportFailure(page, result);
        result = CheckCurrent(page);
    }
    if (result == devicecheck::kNoLineLeft || (result != 0 && m_position >= m_lines.size())) {
        TraceMessage("ALL_DEVICES_CHECKED");
        ReportFailure(page, result);
        if (page)
            page->PostMessage(devicecheck::WM_CHECK_FINISHED, devicecheck::ALL_TAPI_DEVICES_CHECKED, 0);
    }
    return result;
}

int TapiDevice::CheckCurrent(DeviceCheckPage* page)
{
    if (!page)
        return devicecheck::kNoPage;
    if (m_position >= m_lines.size())
        return devicecheck::kNoLineLeft;
    page->KillTimer(devicecheck::TIMER_TAPI);
    m_lineName = m_lines[m_position];
    SetCheckStatusText(page, m_pSettings, m_lineName, 13);
    TraceMessage("Check Line: %s", m_lineName.c_str());
    TapiComm::CloseLine();
    SetCheckStatusText(page, m_pSettings, m_lineName, 14);
    long result = m_tapi.OpenLine(m_lineName.c_str());
    if (result == 0) {
        page->SetTimer(devicecheck::TIMER_TAPI, kCallLimitMs);
        SetCheckStatusText(page, m_pSettings, m_lineName, 15);
        result = m_tapi.MakeCall("0");
        if (result != 0)
            page->KillTimer(devicecheck::TIMER_TAPI);
    }
    ++m_position;
    return static_cast<int>(result);
}

void TapiDevice::ReportFailure(DeviceCheckPage* page, int code)
{
    const std::string text = devicecheck::ResultText(m_pSettings, code);
    TraceMessage("Fehler an TAPI Line: %s: Error: %s", m_lineName.c_str(), text.c_str());
    SetCheckStatusText(page, m_pSettings, m_lineName, 17);
}

void TapiDevice::OnTapiMessage(DeviceCheckPage* page, platform::WPARAM event)
{
    if (event == TapiComm::kCallProgress) {
        if (page)
            page->SetTimer(devicecheck::TIMER_DIAL_TAPI, kUsableWaitMs);
        TapiComm::CloseLine();
    } else if (event == TapiComm::kCallEnded) {
        if (page)
            page->KillTimer(devicecheck::TIMER_TAPI);
        ReportFailure(page, devicecheck::kTapiCallEnded);
        TapiComm::CloseLine();
        CheckNext(page);
    }
}

void TapiDevice::OnCallTimer(DeviceCheckPage* page)
{
    TraceMessage("TIMER_TAPI");
    ReportFailure(page, devicecheck::kTapiTimeout);
    TapiComm::CloseLine();
    CheckNext(page);
}

void TapiDevice::OnDialTimer(DeviceCheckPage* page)
{
    TraceMessage("TIMER_DIAL_TAPI");
    SetCheckStatusText(page, m_pSettings, m_lineName, 16);
    if (page)
        page->KillTimer(devicecheck::TIMER_TAPI);
    TapiComm::CloseLine();
}
