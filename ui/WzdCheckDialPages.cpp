/*
 * Runs the wizard's two check-dial pages, one for choosing the device and one for the dial prefix.
 * Next starts a check through m_rasCheck and the page stays; progress, errors and success come
 * back as window messages and timers, which CheckDialPage turns into calls of the page's own
 * OnCheckError and OnCheckConnected. An error leads to another dial or to GiveUp, which moves on
 * without a successful check; a connection stores the device and goes on to the download. The
 * number called value steers this throughout: 0 is a plain first dial, 1 a further attempt, and
 * anything above 1 gives up.
 */
#include "ui/WzdCheckDialPages.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "foundation/Trace.h"
#include "foundation/WindowsVersion.h"
#include "foundation/gui/ControlId.h"
#include "platform/Text.h"
#include "ui/DataExchange.h"
#include "ui/SearchProgress.h"
#include "ui/WzdSheetOption.h"

using namespace devicecheck;

namespace {

constexpr unsigned kProgressMs = 500;
constexpr unsigned kRetryMs = 5000;
constexpr int kCheckRetryDelayMs = 8000;
// Passed as value to OnCheckError, where both pages give up on anything above 1.
constexpr int kGiveUp = 2;
// Compared with "greater than": the fifth start in a row that fails with a retryable error is the
// last.
constexpr int kRetriesBeforeGivingUp = 4;

bool IsListedDevice(const std::string& name, const std::string& type)
{
    // The type is compared without regard to case, the name below with it, hence the two spellings
    // of PPPoE. A device of type "ISDN" named "WAN Miniport (L2TP)" passes the first test and is
    // refused by the second.
    if (!platform::EqualsNoCase(type, "isdn") && !platform::EqualsNoCase(type, "modem"))
        return false;
    for (const char* part : {"L2TP", "PPTP", "PPPOE", "PPPoE"})
        if (name.find(part) != std::string::npos)
            return false;
    return true;
}

}  // namespace

// CheckDialPage ---------------------------------------------------------------

CheckDialPage::CheckDialPage(CWzdSheetOption* sheet, int dialogId, CUT_RAS* ras, RasEntryOperations* rasEntry)
    : CWzdPage(sheet, dialogId), m_rasCheck(ras, rasEntry)
{
}

void CheckDialPage::BuildCommonControls(QWidget* input)
{
    AddText(1208);
    Layout()->addWidget(input);
    AddText(1159, QStringLiteral("Klicken Sie anschließend auf \"Weiter\"."));
    AddText(1224);
    AddText(1227, {}, true);
    AddText(1228);
    // m_busy exists only from here on. Both page constructors call this method, since OnInitDialog
    // and the progress timer use the indicator.
    m_busy = new SearchProgress(this);
    m_busy->setFixedHeight(16);
    SetControlId(m_busy, kBusyIndicator);
    Layout()->addWidget(m_busy);
    AddText(kStatusLine);
    Layout()->addStretch();
    auto* manual = AddButton(kManualButton, QStringLiteral("Manuelle Konfiguration"));
    connect(manual, &QPushButton::clicked, this, [this] { SetActivePage(CWzdSheetOption::kManualPage); });
}

void CheckDialPage::InitChecks(CSettings* settings, const std::string& entryName)
{
    m_rasCheck.Init(settings, entryName);
    // Without a sheet the checks run with no free account set here.
    if (m_pSheet)
        m_rasCheck.SetFreeAccount(m_pSheet->GetFreeNumber(), m_pSheet->GetFreeUserName(), m_pSheet->GetFreePassword());
}

void CheckDialPage::SetBusy(bool busy)
{
    ShowControl(kBusyIndicator, busy);
    ShowControl(kStatusLine, busy);
}

void CheckDialPage::FillDeviceList(QComboBox* combo, std::string* firstName, std::string* firstType)
{
    combo->clear();
    if (!m_pActiveProvider)
        return;
    const size_t count = m_pActiveProvider->GetRasDevices().size();
    for (size_t i = 0; i < count; ++i) {
        std::string name, type;
        m_pActiveProvider->GetRasDeviceInfo(name, type, static_cast<int>(i));
        if (!IsListedDevice(name, type))
            continue;
        // Tested before addItem, so it holds just for the first listed device. A caller that
        // passes firstName must pass firstType too; when nothing is listed, both keep their old
        // values.
        if (combo->count() == 0 && firstName) {
            *firstName = name;
            *firstType = type;
        }
        // The item carries the index in the provider's device list, because skipped devices make
        // the rows differ from it. If device 0 is refused and device 1 listed, row 0 carries 1.
        combo->addItem(QString::fromStdString(name), static_cast<int>(i));
    }
}

// The page stays while its check dial runs or waits for a retry: the dial's
// end decides where it goes, and a device given up leads on by pressing
// Next, so Next itself must not move as well.
int CheckDialPage::BeginCheckDial()
{
    SetCancelEnabled(false);
    SetWizardButtons(kDisabledFinish);
    SetBusy(true);
    KillTimer(TIMER_PROGRESS);
    SetTimer(TIMER_PROGRESS, kProgressMs);
    // Each press of Next gets the full number of retries.
    m_retryCounter = 0;
    return 0;
}

int CheckDialPage::RunCheckDial(int value)
{
    EnableControl(kManualButton, false);
    // Zero means the dial is under way and its outcome arrives later as a message. Any other
    // result is dealt with right here.
    const int result = m_rasCheck.StartCheck(this, m_deviceName, m_deviceType, kFamilyRas, value, kCheckRetryDelayMs);
    if (IsRetryableCheckError(static_cast<unsigned>(result))) {
        // A retryable error waits 5 seconds, then OnTimer takes it to OnCheckError, which may dial
        // again through this method. The counter therefore has to survive from call to call.
        ++m_retryCounter;
        KillTimer(TIMER_ERRORHANDLING);
        SetTimer(TIMER_ERRORHANDLING, kRetryMs);
    } else if (result != 0) {
        m_retryCounter = 0;
        // Another attempt would not help here, so the page gives up at once. GiveUp has already
        // run when this method returns.
        OnCheckError(result, kGiveUp);
    }
    return result;
}

void CheckDialPage::GiveUp()
{
    // Has to be set first: OnWizardNext would otherwise begin a new check dial instead of letting
    // the page go.
    m_givenUp = 1;
    SetCancelEnabled(true);
    // BeginCheckDial took the buttons away; Next is given back before PressNext uses it.
    SetWizardButtons(kBack | kNext);
    OnWizardNext();
    PressNext();
}

void CheckDialPage::OnCancel()
{
    // No retry may dial again once the wizard is gone.
    for (const platform::UINT_PTR timer : {TIMER_PROGRESS, TIMER_ERRORHANDLING, TIMER_RASCHECK})
        KillTimer(timer);
    m_rasCheck.HangUp();
    m_rasCheck.RestoreUserInitString();
}

void CheckDialPage::OnTimer(platform::UINT_PTR id)
{
    switch (id) {
    case TIMER_PROGRESS:
        m_busy->Step();
        SetTimer(TIMER_PROGRESS, kProgressMs);
        break;
    case TIMER_RASCHECK:
        // The check took too long. The line is put down and the modem's init string restored
        // before the shared error path below may dial again.
        m_rasCheck.HangUp();
        m_rasCheck.RestoreUserInitString();
        [[fallthrough]];
    case TIMER_ERRORHANDLING:
        // With the counter at 4 the attempt count still decides; at 5 the page gives up whatever
        // that count says.
        OnCheckError(m_rasCheck.GetLastError(),
                     m_retryCounter > kRetriesBeforeGivingUp ? kGiveUp : m_rasCheck.GetAttemptCount());
        break;
    default: break;
    }
}

platform::LRESULT CheckDialPage::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    switch (msg) {
    case MYWM_ERRORHANDLING: {
        m_rasCheck.RestoreUserInitString();
        // A high word in wParam is a delay in milliseconds before the error is handled: 0x1F400000
        // gives 0x1F40, which is 8000. Otherwise lParam holds the error in its low word and value
        // in its high word, so 0x000102A4 is error 676 with value 1.
        if (wParam > 0xFFFF) {
            KillTimer(TIMER_ERRORHANDLING);
            SetTimer(TIMER_ERRORHANDLING, static_cast<unsigned>((wParam >> 16) & 0xFFFF));
        } else {
            const auto l = static_cast<uint32_t>(lParam);
            OnCheckError(static_cast<int>(l & 0xFFFF), static_cast<int>(l >> 16));
        }
        return 0;
    }
    case WM_CHECK_CONNECTED: OnCheckConnected(); return 0;
    case WM_CHECK_PROGRESS:
        SetCheckStatusText(this, m_pSettings, m_rasCheck.GetDeviceName(), static_cast<int>(wParam));
        return 0;
    default: break;
    }
    if (msg == CUT_RAS::mg_nDefaultRasCheckMsg) {
        m_rasCheck.RasMsgCheck(this, static_cast<DWORD>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return CWzdPage::WindowProc(msg, wParam, lParam);
}

// Device page -------------------------------------------------------------------

CWzdPageOption3::CWzdPageOption3(CWzdSheetOption* sheet, CUT_RAS* ras, RasEntryOperations* rasEntry)
    : CheckDialPage(sheet, 148, ras, rasEntry)
{
    m_combo = new QComboBox(this);
    SetControlId(m_combo, kDeviceCombo);
    BuildCommonControls(m_combo);
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { OnDeviceSelected(); });
}

void CWzdPageOption3::OnInitDialog()
{
    m_busy->SetBoxCount(20);
    m_busy->SetBoxColour(QColor(0, 128, 0));
    PlaceLogo();
    Localize("WzdPageOption3");
    EnableControl(kManualButton, true);
    SetTextId(1208, 5726);
    // Filling the combo changes its current row and would call OnDeviceSelected in between.
    // FillDeviceList already delivers the first device's name and type.
    const QSignalBlocker block(m_combo);
    FillDeviceList(m_combo, &m_deviceName, &m_deviceType);
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);
}

bool CWzdPageOption3::OnSetActive()
{
    SetWizardButtons(kBack | kNext);
    SetBusy(false);
    ++m_activations;
    m_givenUp = 0;
    std::string name, type;
    if (m_pSheet)
        m_pSheet->GetSetup(m_dialPrefix, name, type);
    // A blank name in the sheet's setup leaves the device this page already has.
    if (!platform::TrimBlanks(name).empty()) {
        m_deviceName = name;
        m_deviceType = type;
    }
    const int found = m_combo->findText(QString::fromStdString(m_deviceName), Qt::MatchExactly);
    if (found >= 0) {
        // The signal is held back and OnDeviceSelected called by hand, so the device is read even
        // if the row was already the current one.
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(found);
        OnDeviceSelected();
    }
    // OnWizardNext compares with this row to see whether the user chose another device.
    m_selectionAtActivation = m_combo->currentIndex();
    return true;
}

void CWzdPageOption3::OnDeviceSelected()
{
    if (m_combo->currentIndex() < 0 || !m_pActiveProvider)
        return;
    // Goes by the stored device index, not by the row.
    m_pActiveProvider->GetRasDeviceInfo(m_deviceName, m_deviceType, m_combo->currentData().toInt());
}

int CWzdPageOption3::OnWizardNext()
{
    KillTimer(TIMER_PROGRESS);
    // A device left as it was is taken without a check dial. Activated on row 0, the page dials if
    // row 2 is chosen, but moves straight on if the user returns to row 0. OnSetActive has raised
    // m_activations by then, so that half of the test holds on an activated page.
    if ((m_combo->currentIndex() == m_selectionAtActivation && m_activations != 0) || m_givenUp) {
        SetBusy(false);
        if (m_pSheet)
            m_pSheet->SetDevice(m_deviceName, m_deviceType);
        return kFollowing;
    }
    BeginCheckDial();
    StartCheckDial(0);
    return kStay;
}

int CWzdPageOption3::StartCheckDial(int value)
{
    SetText(1224, Format(5700, m_deviceName));
    SetTextId(1227, 5721);
    SetTextId(1228, 5720);
    // Just the first dial clears the prefix; a further attempt uses the one m_rasCheck holds.
    if (value == 0)
        m_rasCheck.SetDialPrefix("");
    return RunCheckDial(value);
}

void CWzdPageOption3::OnCheckError(int error, int value)
{
    // Stopped before a new dial, which the old time limit would otherwise cut off.
    KillTimer(TIMER_RASCHECK);
    // These texts last only when the page gives up: StartCheckDial writes to the same three
    // controls at once.
    SetTextId(1224, 5698);
    SetTextId(1227, 5719);
    SetTextId(1228, 5718);
    if (value > 1)
        GiveUp();
    else
        StartCheckDial(value);
    TraceMessage("Fehler RasCheck: %s: Error: %s", "", GetSystemErrorText(static_cast<unsigned long>(error)).c_str());
}

void CWzdPageOption3::OnCheckConnected()
{
    // A time limit still running would hang up the connection just made.
    KillTimer(TIMER_RASCHECK);
    KillTimer(TIMER_PROGRESS);
    SetBusy(false);
    SetCancelEnabled(true);
    // Read back from m_rasCheck, so that the device and prefix that connected are the ones stored.
    m_deviceName = m_rasCheck.GetDeviceName();
    m_deviceType = m_rasCheck.GetDeviceType();
    m_dialPrefix = m_rasCheck.GetDialPrefix();
    SetWizardButtons(kBack | kFinish);
    OnWizardFinish();
}

bool CWzdPageOption3::OnWizardFinish()
{
    StoreDeviceAndDownload(m_deviceName, m_deviceType, m_dialPrefix);
    return false;
}

// Prefix page -------------------------------------------------------------------

CWzdPageOption4::CWzdPageOption4(CWzdSheetOption* sheet, CUT_RAS* ras, RasEntryOperations* rasEntry)
    : CheckDialPage(sheet, 149, ras, rasEntry)
{
    m_edit = new QLineEdit(this);
    KeepDialableCharacters(m_edit);
    SetControlId(m_edit, kDialStringEdit);
    BuildCommonControls(m_edit);
}

void CWzdPageOption4::OnInitDialog()
{
    m_busy->SetBoxCount(20);
    m_busy->SetBoxColour(QColor(0, 128, 0));
    PlaceLogo();
    Localize("WzdPageOption4");
    EnableControl(kManualButton, true);
    SetTextId(1208, 5727);
}

bool CWzdPageOption4::OnSetActive()
{
    if (m_pSheet)
        m_pSheet->GetSetup(m_dialString, m_deviceName, m_deviceType);
    SetBusy(false);
    m_edit->setText(QString::fromStdString(m_dialString));
    // Kept to tell on Next whether the user changed the prefix.
    m_dialStringAtActivation = m_dialString;
    SetWizardButtons(kBack | kNext);
    m_givenUp = 0;
    return true;
}

int CWzdPageOption4::OnWizardNext()
{
    KillTimer(TIMER_PROGRESS);
    m_dialString = m_edit->text().toStdString();
    if (m_givenUp) {
        SetBusy(false);
        if (m_pSheet)
            m_pSheet->SetDialString(m_dialString);
        // The prefix goes to the sheet without the suffix, which did not lead to a connection
        // either.
        m_carrierSuffix.clear();
        return kFollowing;
    }
    BeginCheckDial();
    // A prefix the user left alone is dialed with the carrier suffix straight away. If "0" was
    // changed to "9", "9" is dialed alone first, and an error with value 1 then leads to "9" plus
    // the suffix.
    StartCheckDial(m_dialString == m_dialStringAtActivation ? 1 : 0);
    return kStay;
}

int CWzdPageOption4::StartCheckDial(int value)
{
    SetText(1224, Format(5700, m_deviceName));
    SetTextId(1227, 5721);
    SetTextId(1228, 5720);
    if (value != 0) {
        // Remembered for two uses: OnCheckError sees that the suffix has been tried, and
        // OnWizardFinish adds it to the stored string.
        m_carrierSuffix = kCarrierSuffix;
        m_rasCheck.SetDialPrefix(m_dialString + kCarrierSuffix);
    } else {
        m_rasCheck.SetDialPrefix(m_dialString);
    }
    return RunCheckDial(value);
}

void CWzdPageOption4::OnCheckError(int error, int value)
{
    KillTimer(TIMER_RASCHECK);
    SetTextId(1224, 5698);
    SetTextId(1227, 5719);
    SetTextId(1228, 5718);
    // The suffix is the last thing to try, so any error after it ends the check, even one with
    // value 0 or 1.
    if (value > 1 || !m_carrierSuffix.empty())
        GiveUp();
    else
        StartCheckDial(value);
    TraceMessage("Fehler RasCheck: %s: Error: %s", "", GetSystemErrorText(static_cast<unsigned long>(error)).c_str());
}

void CWzdPageOption4::OnCheckConnected()
{
    KillTimer(TIMER_RASCHECK);
    KillTimer(TIMER_PROGRESS);
    SetBusy(false);
    SetCancelEnabled(true);
    m_deviceName = m_rasCheck.GetDeviceName();
    m_deviceType = m_rasCheck.GetDeviceType();
    SetWizardButtons(kBack | kFinish);
    OnWizardFinish();
}

bool CWzdPageOption4::OnWizardFinish()
{
    if (!m_pSheet)
        return false;
    // Joined before the suffix is cleared, so the stored string is the one that connected.
    const std::string dialString = m_dialString + m_carrierSuffix;
    m_carrierSuffix.clear();
    StoreDeviceAndDownload(m_deviceName, m_deviceType, dialString);
    return false;
}

int CWzdPageOption4::OnWizardBack()
{
    if (m_pSheet)
        m_pSheet->SetDialString(m_dialString);
    // A suffix left behind would make the first error of the next check give up at once.
    m_carrierSuffix.clear();
    return kFollowing;
}
