#include "ui/WzdPageOption8.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "connection/RasDialHelper.h"
#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "ui/DataExchange.h"
#include "ui/WzdSheetOption.h"

namespace {

constexpr int kStates[][2] = {{0, 5746}, {1, 5747}, {2, 5753}, {3, 5752}, {5, 5750}, {14, 5751}, {19, 5749}};
constexpr int kConnected = 8192;

std::string Trimmed(const std::string& text) { return std::string(platform::TrimBlanks(text)); }

}  // namespace

CWzdPageOption8::CWzdPageOption8(CWzdSheetOption* sheet, CUT_RAS* ras, RasEntryOperations* rasEntry)
    : CWzdPage(sheet, 5537), m_pRas(ras), m_pRasEntry(rasEntry)
{
    AddText(1208, QStringLiteral("Bitte wählen Sie das Gerät, mit dem Sie ins Internet gehen:"));
    m_combo = new QComboBox(this);
    SetControlId(m_combo, kDeviceCombo);
    Layout()->addWidget(m_combo);
    AddText(1209, QStringLiteral("Vorwahl für eine Amtsleitung (leer, wenn keine nötig ist):"));
    m_edit = new QLineEdit(this);
    KeepDialableCharacters(m_edit);
    SetControlId(m_edit, kDialStringEdit);
    Layout()->addWidget(m_edit);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    SetControlId(m_progress, kProgressBar);
    Layout()->addWidget(m_progress);
    AddText(kStatusLine);
    Layout()->addStretch();
    auto* automatic = AddButton(kAutomaticButton, QStringLiteral("Automatische Konfiguration"));
    connect(automatic, &QPushButton::clicked, this, [this] { SetActivePage(CWzdSheetOption::kSearchPage); });
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { OnDeviceSelected(); });
}

void CWzdPageOption8::FillDeviceList()
{
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    if (!m_pActiveProvider)
        return;
    const size_t count = m_pActiveProvider->GetRasDevices().size();
    for (size_t i = 0; i < count; ++i) {
        std::string name, type;
        m_pActiveProvider->GetRasDeviceInfo(name, type, static_cast<int>(i));
        if (!platform::EqualsNoCase(type, "isdn") && !platform::EqualsNoCase(type, "modem"))
            continue;
        bool skipped = false;
        for (const char* part : {"L2TP", "PPTP", "PPPOE", "PPPoE"})
            skipped = skipped || name.find(part) != std::string::npos;
        if (skipped)
            continue;
        if (m_combo->count() == 0 && m_deviceName.empty()) {
            m_deviceName = name;
            m_deviceType = type;
        }
        m_combo->addItem(QString::fromStdString(name), static_cast<int>(i));
    }
}

void CWzdPageOption8::SelectDevice(bool takeFirst)
{
    const QSignalBlocker block(m_combo);
    const int found = m_combo->findText(QString::fromStdString(m_deviceName), Qt::MatchExactly);
    if (found >= 0) {
        m_combo->setCurrentIndex(found);
    } else if (m_combo->count() > 0) {
        m_combo->setCurrentIndex(0);
        if (takeFirst)
            OnDeviceSelected();
    }
}

void CWzdPageOption8::OnInitDialog()
{
    ShowControl(kProgressBar, false);
    if (m_pSheet)
        m_pSheet->GetSetup(m_dialString, m_deviceName, m_deviceType);
    m_dialString = Trimmed(m_dialString);
    m_deviceName = Trimmed(m_deviceName);
    m_deviceType = Trimmed(m_deviceType);
    m_edit->setText(QString::fromStdString(m_dialString));
    FillDeviceList();
    SelectDevice(false);
}

bool CWzdPageOption8::OnSetActive()
{
    SetStatusLine("");
    m_progress->setValue(0);
    ShowControl(kProgressBar, false);
    if (!m_pSheet || !m_pActiveProvider)
        return false;
    SetWizardButtons(kNext);
    m_pSheet->GetSetup(m_dialString, m_deviceName, m_deviceType);
    m_dialString = Trimmed(m_dialString);
    m_deviceName = Trimmed(m_deviceName);
    m_deviceType = Trimmed(m_deviceType);
    m_edit->setText(QString::fromStdString(m_dialString));
    SelectDevice(true);
    return true;
}

void CWzdPageOption8::OnDeviceSelected()
{
    if (m_combo->currentIndex() < 0 || !m_pActiveProvider)
        return;
    m_pActiveProvider->GetRasDeviceInfo(m_deviceName, m_deviceType, m_combo->currentData().toInt());
}

int CWzdPageOption8::OnWizardNext()
{
    m_pSheet->SetDevice(m_deviceName, m_deviceType);
    m_dialString = m_edit->text().toStdString();
    m_pSheet->SetDialString(m_dialString);
    m_pSheet->StoreSettings();
    if (DialFreeAccount() != 0)
        SetActivePage(CWzdSheetOption::kDownloadPage);
    else
        SetDialing(true);
    return kStay;
}

// While the free dial runs, a second Next would dial the entry again and the
// other buttons would leave the line to nobody.
void CWzdPageOption8::SetDialing(bool dialing)
{
    SetCancelEnabled(!dialing);
    SetWizardButtons(dialing ? kDisabledFinish : kNext);
    EnableControl(kAutomaticButton, !dialing);
}

int CWzdPageOption8::DialFreeAccount()
{
    if (!m_pRasEntry || !m_pRas || !m_pActiveProvider)
        return 92;
    ShowControl(kProgressBar, true);
    const int width = std::max(7, m_progress->width());
    m_progress->setRange(0, width);
    m_progressStep = width / 7;
    m_progress->setValue(0);
    CRasDialHelper helper(m_pActiveProvider->GetSettings(), m_pRasEntry, m_pRas);
    return helper.DialCheck(GetSafeHwnd(), m_deviceName, m_deviceType, m_pSheet->GetFreeNumber(),
                            m_pSheet->GetFreeUserName(), m_pSheet->GetFreePassword());
}

void CWzdPageOption8::Advance() { m_progress->setValue(std::min(m_progress->maximum(), m_progress->value() + m_progressStep)); }

int CWzdPageOption8::OnRasState(platform::WPARAM value)
{
    if (!m_pRasEntry || !m_pRas)
        return -1;
    const int state = static_cast<int>(value & 0xFFFF);
    const int error = static_cast<int>((value >> 16) & 0xFFFF);
    TraceMessage("Free Tariff update Einwahl: rasconnstate: %d, error: %d", state, error);
    if (error != 0)
        return -1;
    for (const auto& [from, text] : kStates) {
        if (state == from) {
            const std::string shown = m_pActiveProvider ? m_pActiveProvider->GetSettings()->GetStrings().GetString(text)
                                                        : std::string();
            SetStatusLine(shown);
            Advance();
            TraceMessage("Free Tariff update Einwahl: state = %d; %s", state, shown.c_str());
            return 0;
        }
    }
    if (state == kConnected) {
        Advance();
        if (m_pActiveProvider)
            SetStatusLine(m_pActiveProvider->GetSettings()->GetStrings().GetString(5752));
        return 1;
    }
    return 0;
}

void CWzdPageOption8::OnRasMessage(platform::WPARAM value)
{
    const int r = OnRasState(value);
    if (r == -1)
        OnDialFailed();
    else if (r == 1)
        OnConnected();
}

void CWzdPageOption8::OnDialFailed()
{
    m_pRas->HangUp();
    CSettings* settings = m_pActiveProvider ? m_pActiveProvider->GetSettings() : nullptr;
    const std::string text = settings ? settings->GetStrings().GetString(231) : std::string();
    const std::string caption = settings ? settings->GetStrings().GetString(232) : std::string();
    if (platform::MessageBox(this, text, caption, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES &&
        DialFreeAccount() == 0)
        return;
    SetDialing(false);
    ShowControl(kProgressBar, false);
    SetStatusLine("");
}

void CWzdPageOption8::OnConnected()
{
    SetDialing(false);
    SetActivePage(CWzdSheetOption::kDownloadPage);
}

platform::LRESULT CWzdPageOption8::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    if (msg == CUT_RAS::mg_nDefaultRasMsg) {
        OnRasMessage(wParam);
        return 0;
    }
    return CWzdPage::WindowProc(msg, wParam, lParam);
}
