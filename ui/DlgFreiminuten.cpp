#include "ui/DlgFreiminuten.h"

#include <algorithm>
#include <cstdint>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "foundation/KelpoStrings.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "tariff/TarifProtocol.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/ProviderDialogHost.h"
#include "ui/SpinButtonCtrl.h"

namespace {

constexpr int kMinutesEdit = 1010;
constexpr int kResetDayEdit = 1011;
constexpr int kCallsEdit = 1012;
constexpr int kHoursEdit = 1013;
constexpr int kHoursSpin = 1086;
constexpr int kResetDaySpin = 1087;
constexpr int kCallsSpin = 1088;
constexpr int kMinutesSpin = 1089;
constexpr int kCallsLabel = 1115;
constexpr int kHelpButton = 1000;
constexpr int kMessageTitle = 5104;

}  // namespace

CDlgFreiminuten::CDlgFreiminuten(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Freiminutenverwaltung"));

    auto* group = new QGroupBox(QStringLiteral("Freiminuten"), this);
    auto* grid = new QGridLayout(group);
    auto addEdit = [&](int row, int column, int editId, int spinId) {
        auto* edit = WithControlId(new QLineEdit(group), editId);
        auto* spin = WithControlId(new CSpinButtonCtrl(group), spinId);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(edit);
        pair->addWidget(spin);
        grid->addLayout(pair, row, column);
    };
    grid->addWidget(new QLabel(QStringLiteral("Bereits verbrauchte Freiminuten (h/min):"), group), 0, 0);
    addEdit(0, 1, kHoursEdit, kHoursSpin);
    addEdit(0, 2, kMinutesEdit, kMinutesSpin);
    grid->addWidget(new QLabel(QStringLiteral("Tag der Rücksetzung (z.B. zum 1. des Monat):"), group), 1, 0);
    addEdit(1, 1, kResetDayEdit, kResetDaySpin);
    grid->addWidget(WithControlId(new QLabel(QStringLiteral("Anzahl der bereits aufgebauten Verbindungen:"), group),
                           kCallsLabel),
                    2, 0);
    addEdit(2, 1, kCallsEdit, kCallsSpin);

    QHBoxLayout* buttons = OkCancelHelpRow(this, "&Hilfe", kHelpButton, [this] { OnHelp(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void CDlgFreiminuten::SetActiveProvider(ProviderDialogHost* provider)
{
    m_pActiveProvider = provider;
    m_pTarifModul = provider ? provider->GetTarifModul() : nullptr;
}

int CDlgFreiminuten::ShowForTarif(ProviderDialogHost* provider, const std::string& id, const std::string& name)
{
    SetActiveProvider(provider);
    SetTarifId(id);
    SetTarifName(name);
    return DoModal();
}

int CDlgFreiminuten::DoModal() { return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL; }

void CDlgFreiminuten::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgFreiminuten::OnInitDialog()
{
    WriteIntField(this, kMinutesEdit, m_usedMinutes);
    WriteIntField(this, kCallsEdit, m_calls);
    WriteIntField(this, kHoursEdit, m_usedHours);
    WriteIntField(this, kResetDayEdit, 1);

    CTarifProtocol* record = m_pTarifModul ? m_pTarifModul->GetProtocolMap().Lookup(m_tarifId) : nullptr;
    CTarif* tarif = m_pTarifModul ? m_pTarifModul->FindTarif(m_tarifId) : nullptr;
    if (record) {
        WriteIntField(this, kMinutesEdit, record->GetMinutes() % 60);
        WriteIntField(this, kHoursEdit, record->GetMinutes() / 60);
        WriteIntField(this, kResetDayEdit, record->GetResetDay() == 0 ? 1 : record->GetResetDay());
        WriteIntField(this, kCallsEdit, record->GetCalls());
    }

    struct SpinSetup {
        int spin, edit, lower, upper;
    };
    for (const SpinSetup& setup : {SpinSetup{kMinutesSpin, kMinutesEdit, 0, 59}, SpinSetup{kHoursSpin, kHoursEdit, 0, 750},
                                   SpinSetup{kResetDaySpin, kResetDayEdit, 1, 31},
                                   SpinSetup{kCallsSpin, kCallsEdit, 0, 999999}}) {
        auto* spin = static_cast<CSpinButtonCtrl*>(FindControl(this, setup.spin));
        spin->SetBuddy(static_cast<QLineEdit*>(FindControl(this, setup.edit)));
        spin->SetRange(setup.lower, setup.upper);
    }

    const bool showCalls = !tarif || tarif->GetCountsCalls();
    for (int controlId : {kCallsSpin, kCallsEdit, kCallsLabel})
        FindControl(this, controlId)->setVisible(showCalls);
}

bool CDlgFreiminuten::ExchangeFromControls()
{
    int minutes = 0, resetDay = 1, calls = 0, hours = 0;
    if (!ReadIntField(this, kMinutesEdit, minutes) || !ReadIntFieldInRange(this, kResetDayEdit, resetDay, 1, 31) ||
        !ReadIntField(this, kCallsEdit, calls) || !ReadIntField(this, kHoursEdit, hours))
        return false;
    m_usedMinutes = minutes;
    m_resetDay = resetDay;
    m_calls = calls;
    m_usedHours = hours;
    return true;
}

void CDlgFreiminuten::accept()
{
    if (!ExchangeFromControls())
        return;
    const std::string title = KelpoStrings().GetString(kMessageTitle);
    struct Check {
        int value, controlId;
        const char* text;
    };
    for (const Check& check : {Check{m_usedMinutes, kMinutesEdit, "Verbrauchte Freiminuten dürfen nicht negativ sein."},
                               Check{m_usedHours, kHoursEdit, "Verbrauchte Freistunden dürfen nicht negativ sein."},
                               Check{m_calls, kCallsEdit, "Aufgebaute Verbindungen dürfen nicht negativ sein."}}) {
        if (check.value < 0) {
            RefuseField(this, check.controlId, check.text, title);
            return;
        }
    }

    if (m_pTarifModul) {
        CTarifProtocol record;
        record.SetResetDay(m_resetDay);
        record.SetCalls(m_calls);
        // Hours up to the spin's 750 and any typed number: keep the product within the int range.
        const long long minutes = static_cast<long long>(m_usedHours) * 60 + m_usedMinutes;
        record.SetMinutes(static_cast<int>(std::min<long long>(minutes, INT32_MAX)));
        CTarifProtocolMap& log = m_pTarifModul->GetProtocolMap();
        log.RemoveEntry(m_tarifId);
        log.SetAndSave(m_tarifId, record);
    }
    QDialog::accept();
}

void CDlgFreiminuten::OnHelp()
{
    if (m_pActiveProvider)
        ShowHelpContext(m_pActiveProvider->GetProgramFolder(), kHelpContext);
}
