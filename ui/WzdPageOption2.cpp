#include "ui/WzdPageOption2.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "brindlcomm/SerialMFC.h"
#include "brindlcomm/TapiComm.h"
#include "connection/ActiveProvider.h"
#include "foundation/Trace.h"
#include "foundation/WindowsVersion.h"
#include "foundation/gui/ControlId.h"
#include "platform/Text.h"
#include "ui/SearchProgress.h"
#include "ui/WzdSheetOption.h"
#include "ui/WzdSimplePages.h"

using namespace devicecheck;

namespace {

constexpr unsigned kProgressMs = 500;
constexpr unsigned kStartMs = 100;
constexpr unsigned kRetryMs = 5000;
constexpr int kGiveUp = 2;
constexpr int kRetriesBeforeGivingUp = 5;

bool IsSkippedDevice(const std::string& name)
{
    for (const char* part : {"L2TP", "PPTP", "PPPOE", "PPPoE"})
        if (name.find(part) != std::string::npos)
            return true;
    return false;
}

}  // namespace

CWzdPageOption2::CWzdPageOption2(CWzdSheetOption* sheet, CUT_RAS* ras, RasEntryOperations* rasEntry)
    : CWzdPage(sheet, 5520), m_rasDevice(ras, rasEntry), m_rasCheck(ras, rasEntry)
{
    AddText(1224, QStringLiteral("Bitte warten Sie, bis Ihre Verbindungsart (z.B. Modem oder ISDN gefunden wurde)."));
    AddText(1227, {}, true);
    AddText(1228);
    m_busy = new SearchProgress(this);
    m_busy->setFixedHeight(16);
    SetControlId(m_busy, kBusyIndicator);
    Layout()->addWidget(m_busy);
    AddText(kStatusLine);
    auto* install = AddButton(kInstallButton, QStringLiteral("Modem installieren"));
    auto* retry = AddButton(kRetryButton, QStringLiteral("Erneut versuchen"));
    Layout()->addStretch();
    auto* manual = AddButton(kManualButton, QStringLiteral("Manuelle Konfiguration"));
    manual->setEnabled(false);
    connect(install, &QPushButton::clicked, this, [] { InstallModem(); });
    connect(retry, &QPushButton::clicked, this, [this] { StartDetection(); });
    connect(manual, &QPushButton::clicked, this, [this] { SetActivePage(CWzdSheetOption::kManualPage); });
}

void CWzdPageOption2::InitChecks(CSettings* settings, const std::string& entryName)
{
    m_serialModem.SetSettings(settings);
    m_tapiDevice.SetSettings(settings);
    m_rasDevice.Init(settings, entryName);
    m_rasCheck.Init(settings, entryName);
    if (m_pSheet)
        m_rasCheck.SetFreeAccount(m_pSheet->GetFreeNumber(), m_pSheet->GetFreeUserName(), m_pSheet->GetFreePassword());
}

void CWzdPageOption2::OnInitDialog()
{
    PlaceLogo();
    Localize("WzdPageOption2");
}

bool CWzdPageOption2::OnSetActive()
{
    m_passCounter = 0;
    // Nothing to press until the search has started and ended.
    SetWizardButtons(kDisabledFinish);
    EnableControl(kManualButton, false);
    ShowControl(kInstallButton, false);
    ShowControl(kRetryButton, false);
    SetTimer(TIMER_START_DETECTION, kStartMs);
    return true;
}

void CWzdPageOption2::StartDetection()
{
    SetCancelEnabled(false);
    PrepareDetection();
    m_searchState = 0;
    EnableControl(kManualButton, false);
    if (m_devicesFound)
        m_rasDevice.StartCheck(this, m_isdnDevices, m_modems);
    else
        SetCancelEnabled(true);
    // Without any dial-up device nothing can be searched; Next leads on to
    // the page that says so instead of leaving only Cancel.
    SetWizardButtons(m_devicesFound ? kDisabledFinish : kNext);
}

void CWzdPageOption2::PrepareDetection()
{
    m_busy->SetBoxCount(20);
    m_busy->SetBoxColour(QColor(0, 128, 0));
    CollectRasDevices();
    if (m_devicesFound) {
        ShowControl(kBusyIndicator, true);
        KillTimer(TIMER_PROGRESS);
        SetTimer(TIMER_PROGRESS, kProgressMs);
        ShowControl(kInstallButton, false);
        ShowControl(kRetryButton, false);
        SetTextId(1224, 5698);
        SetTextId(1227, 5719);
        SetTextId(1228, 5718);
        ShowControl(kStatusLine, true);
    } else {
        ShowControl(kInstallButton, true);
        ShowControl(kRetryButton, true);
        ShowControl(kBusyIndicator, false);
        ShowControl(kStatusLine, false);
        SetTextId(1224, 5699);
        SetTextId(1227, 5716);
        SetTextId(1228, 5717);
    }
    m_candidates.clear();
    m_serialModem.CollectSerialModems(m_modems, m_candidates);
    m_tapiDevice.CollectTapiDevices(m_modems, m_candidates);
}

void CWzdPageOption2::CollectRasDevices()
{
    m_modems.clear();
    m_isdnDevices.clear();
    m_devicesFound = false;
    if (!m_pActiveProvider)
        return;
    const size_t count = m_pActiveProvider->GetRasDevices().size();
    for (size_t i = 0; i < count; ++i) {
        std::string name, type;
        m_pActiveProvider->GetRasDeviceInfo(name, type, static_cast<int>(i));
        if (name.empty() || IsSkippedDevice(name))
            continue;
        if (platform::EqualsNoCase(type, "isdn"))
            m_isdnDevices.push_back(name);
        else if (platform::EqualsNoCase(type, "modem"))
            m_modems.push_back(name);
        else
            continue;
        TraceMessage("Vorhandene Devices: %s; Typ: %s", name.c_str(), type.c_str());
        m_devicesFound = true;
    }
}

int CWzdPageOption2::StartCheckDial(int family, int value)
{
    std::string name, prefix, type = "modem";
    int delay = static_cast<int>(kRetryMs);
    switch (family) {
    case kFamilyRas:
        name = m_rasDevice.GetCurrentDevice();
        m_rasDevice.GetDeviceType(name, type);
        break;
    case kFamilySerial:
        name = m_serialModem.GetCurrentModem();
        prefix = m_serialModem.GetDialString();
        delay = m_serialModem.GetWaitTime();
        break;
    default:
        name = m_tapiDevice.GetCurrentLine();
        break;
    }
    m_dialPrefix = prefix;
    SetText(1224, Format(5700, name));
    SetTextId(1227, 5721);
    SetTextId(1228, 5720);
    m_searchState = 1;
    if (value == 0)
        m_rasCheck.SetDialPrefix(prefix);
    const int result = m_rasCheck.StartCheck(this, name, type, family, value, delay);
    TraceMessage("RasDialCheck: %d", result);
    if (IsRetryableCheckError(static_cast<unsigned>(result))) {
        ++m_retryCounter;
        KillTimer(TIMER_ERRORHANDLING);
        SetTimer(TIMER_ERRORHANDLING, kRetryMs);
    } else if (result != 0) {
        m_retryCounter = 0;
        ErrorHandling(family, result, kGiveUp);
    }
    return result;
}

void CWzdPageOption2::ErrorHandling(int family, int error, int value)
{
    TraceMessage("ErrorHandling: 1");
    m_searchState = 0;
    SetTextId(1224, 5698);
    SetTextId(1227, 5719);
    SetTextId(1228, 5718);
    TraceMessage("ErrorHandling: 2");
    const std::string errorText = GetSystemErrorText(static_cast<unsigned long>(error));
    TraceMessage("ErrorHandling: 3");
    KillTimer(TIMER_RASCHECK);
    const bool giveUp = value > 1;
    switch (family) {
    case kFamilyRas:
        TraceMessage(giveUp ? "ErrorHandling: 4" : "ErrorHandling: 5");
        if (giveUp)
            m_rasDevice.CheckNext(this);
        else
            StartCheckDial(kFamilyRas, value);
        break;
    case kFamilySerial:
        TraceMessage(giveUp ? "ErrorHandling: 6" : "ErrorHandling: 7");
        if (giveUp)
            m_serialModem.CheckNext(this);
        else
            StartCheckDial(kFamilySerial, value);
        break;
    case kFamilyTapi:
        TraceMessage(giveUp ? "ErrorHandling: 8" : "ErrorHandling: 9");
        if (giveUp)
            m_tapiDevice.CheckNext(this);
        else
            StartCheckDial(kFamilyTapi, value);
        break;
    default:
        break;
    }
    TraceMessage("Fehler RasCheck: %s: Error: %s", m_rasCheck.GetDeviceName().c_str(), errorText.c_str());
}

void CWzdPageOption2::OnCheckConnected()
{
    KillTimer(TIMER_RASCHECK);
    KillTimer(TIMER_PROGRESS);
    ShowControl(kBusyIndicator, false);
    ShowControl(kStatusLine, false);
    SetCancelEnabled(true);
    m_deviceName = m_rasCheck.GetDeviceName();
    m_deviceType = m_rasCheck.GetDeviceType();
    m_dialPrefix = m_rasCheck.GetDialPrefix();
    SetWizardButtons(kFinish);
    OnWizardFinish();
}

bool CWzdPageOption2::OnWizardFinish()
{
    StoreDeviceAndDownload(m_deviceName, m_deviceType, m_dialPrefix);
    return false;
}

void CWzdPageOption2::OnNoDeviceFound()
{
    SetWizardButtons(kNext);
    SetCancelEnabled(true);
    KillTimer(TIMER_PROGRESS);
    ShowControl(kBusyIndicator, false);
    ShowControl(kStatusLine, false);
    m_searchState = 2;
    SetTextId(1224, m_passCounter == 0 ? 5709 : 5710);
    SetText(1227, "");
    SetText(1228, "");
    EnableControl(kManualButton, true);
}

int CWzdPageOption2::OnWizardNext()
{
    if (!m_devicesFound) {
        SetActivePage(CWzdSheetOption::kNoModemPage);
        return kStay;
    }
    if (m_passCounter == 0) {
        StartDetection();
        ++m_passCounter;
        return kStay;
    }
    if (m_pSheet)
        m_pSheet->SetDevice(m_deviceName, m_deviceType);
    SetActivePage(CWzdSheetOption::kDevicePage);
    return kStay;
}

void CWzdPageOption2::OnCancel()
{
    // No further search step may dial once the wizard is gone.
    for (const platform::UINT_PTR timer : {TIMER_START_DETECTION, TIMER_PROGRESS, TIMER_ERRORHANDLING})
        KillTimer(timer);
    m_rasCheck.HangUp();
    // A cancelled wizard leaves the modem as it found it.
    m_rasCheck.RestoreUserInitString();
}

void CWzdPageOption2::OnErrorMessage(platform::WPARAM wParam, platform::LPARAM lParam)
{
    TraceMessage("MYWM_ERRORHANDLING: 1");
    m_rasCheck.RestoreUserInitString();
    TraceMessage("MYWM_ERRORHANDLING: 2");
    if (wParam > 0xFFFF) {
        TraceMessage("MYWM_ERRORHANDLING: 5");
        KillTimer(TIMER_ERRORHANDLING);
        SetTimer(TIMER_ERRORHANDLING, static_cast<unsigned>((wParam >> 16) & 0xFFFF));
        TraceMessage("MYWM_ERRORHANDLING: 6");
    } else {
        TraceMessage("MYWM_ERRORHANDLING: 3");
        const auto l = static_cast<uint32_t>(lParam);
        ErrorHandling(static_cast<int>(wParam & 0xFFFF), static_cast<int>(l & 0xFFFF), static_cast<int>(l >> 16));
        TraceMessage("MYWM_ERRORHANDLING: 4");
    }
}

void CWzdPageOption2::OnTimer(platform::UINT_PTR id)
{
    switch (id) {
    case TIMER_SERIAL: m_serialModem.OnReplyTimer(this); break;
    case TIMER_TAPI: m_tapiDevice.OnCallTimer(this); break;
    case TIMER_RAS: m_rasDevice.OnCheckTimer(this); break;
    case TIMER_DIAL:
        m_serialModem.OnDialTimer(this);
        m_retryCounter = 0;
        StartCheckDial(kFamilySerial, 0);
        break;
    case TIMER_DIAL_TAPI:
        m_tapiDevice.OnDialTimer(this);
        m_retryCounter = 0;
        StartCheckDial(kFamilyTapi, 0);
        break;
    case TIMER_DIAL_RAS:
        m_rasDevice.OnDialTimer(this);
        m_retryCounter = 0;
        StartCheckDial(kFamilyRas, 0);
        break;
    case TIMER_PROGRESS:
        m_busy->Step();
        SetTimer(TIMER_PROGRESS, kProgressMs);
        break;
    case TIMER_START_DETECTION: StartDetection(); break;
    case TIMER_RAS_RETRY: m_rasDevice.CheckNext(this); break;
    case TIMER_RASCHECK:
        m_rasCheck.HangUp();
        m_rasCheck.RestoreUserInitString();
        [[fallthrough]];
    case TIMER_ERRORHANDLING:
        ErrorHandling(m_rasCheck.GetFamily(), m_rasCheck.GetLastError(),
                      m_retryCounter >= kRetriesBeforeGivingUp ? kGiveUp : m_rasCheck.GetAttemptCount());
        break;
    default: break;
    }
}

platform::LRESULT CWzdPageOption2::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    switch (msg) {
    case WM_CHECK_FINISHED:
        if (wParam == ALL_RAS_DEVICES_CHECKED)
            m_serialModem.StartCheck(this);
        else if (wParam == ALL_MODEMS_CHECKED)
            m_tapiDevice.StartCheck(this);
        else if (wParam == ALL_TAPI_DEVICES_CHECKED)
            OnNoDeviceFound();
        return 0;
    case MYWM_ERRORHANDLING: OnErrorMessage(wParam, lParam); return 0;
    case WM_CHECK_CONNECTED: OnCheckConnected(); return 0;
    case WM_CHECK_PROGRESS:
        SetCheckStatusText(this, m_pSettings, m_rasCheck.GetDeviceName(), static_cast<int>(wParam));
        return 0;
    default: break;
    }
    if (msg == CSerialWnd::mg_nDefaultComMsg) {
        m_serialModem.OnSerialEvent(this, static_cast<DWORD>(wParam));
        return 0;
    }
    if (msg == TapiComm::mg_nDefaultTapiMsg) {
        m_tapiDevice.OnTapiMessage(this, wParam);
        return 0;
    }
    if (msg == CUT_RAS::mg_nDefaultRasMsg) {
        m_rasDevice.RasMsg(this, static_cast<DWORD>(wParam));
        return 0;
    }
    if (msg == CUT_RAS::mg_nDefaultRasCheckMsg) {
        m_rasCheck.RasMsgCheck(this, static_cast<DWORD>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return CWzdPage::WindowProc(msg, wParam, lParam);
}
