/*
 * Shows the login fields and, if asked for, the activation day, and hands the values back through
 * the getters. The caller sets name, password and caption first; each opening copies them into the
 * controls and looks up the current provider's assignment. OK reads the controls back and replaces
 * the assignment when the day has changed, whereas the login itself is only kept in the members.
 * Deleting goes to the provider host and closes the dialog as cancelled.
 */
#include "ui/DlgEditAnmeldung.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"
#include "tariff/Zuordnung.h"
#include "ui/DataExchange.h"
#include "ui/LoginControls.h"
#include "ui/ProviderDialogHost.h"

namespace {

constexpr int kPasswordEdit = 1069;
constexpr int kProgramTitle = 138;
constexpr int kDeleteQuestion = 5121;
// Gavro.dat's answer for a provider without an entry of its own.
constexpr char kNoAssignment[] = "null";

// Compares the date alone, because the values may carry a time of day: 3 May 14:20 and 3 May 00:00
// count as the same day.
bool SameDay(const COleDateTime& a, const COleDateTime& b)
{
    return a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

}  // namespace

CDlgEditAnmeldung::CDlgEditAnmeldung(ProviderDialogHost* provider, bool deleteAllowed, bool showActivationDay,
                                     QWidget* parent)
    : QDialog(parent),
      m_activationDay(COleDateTime::GetCurrentTime()),
      m_pActiveProvider(provider),
      m_deleteAllowed(deleteAllowed),
      m_showActivationDay(showActivationDay)
{
    setWindowTitle(QStringLiteral("Vorlando Benutzerdaten"));
    auto* form = new QFormLayout;
    AddLoginRows(this, form, kPasswordEdit);

    auto* ok = WithControlId(new QPushButton(QStringLiteral("OK"), this), platform::IDOK);
    auto* remove = WithControlId(new QPushButton(QStringLiteral("&Löschen"), this), kDeleteButton);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Abbrechen"), this), platform::IDCANCEL);
    ok->setDefault(true);
    // Stays disabled until OnInitDialog applies m_deleteAllowed.
    remove->setEnabled(false);
    connect(ok, &QPushButton::clicked, this, &CDlgEditAnmeldung::accept);
    connect(remove, &QPushButton::clicked, this, &CDlgEditAnmeldung::OnDelete);
    connect(cancel, &QPushButton::clicked, this, &CDlgEditAnmeldung::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(remove);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

int CDlgEditAnmeldung::DoModal() { return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL; }

void CDlgEditAnmeldung::showEvent(QShowEvent* event)
{
    // There is no run-once flag here: a dialog that is opened again loads its controls anew from
    // the members. Spontaneous events are left out, as they would overwrite what the user has
    // typed.
    if (!event->spontaneous())
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgEditAnmeldung::OnInitDialog()
{
    WriteTextField(this, kUserNameEdit, m_userName);
    WriteTextField(this, kPasswordEdit, m_password);
    WriteDateField(this, kActivationDayEdit, m_activationDay);

    m_strings.LocalizeDialog(this, "DlgEditAnmeldung");
    SetDialogShellFont(this, m_passwordFont, kPasswordEdit);
    // Set after the localisation, which could otherwise replace the caption with a general one.
    setWindowTitle(QString::fromStdString("Anmeldungsdaten '" + m_tarifName + "'"));

    // Fetched at opening and kept: accept() and OnDelete() act on this provider even if the host's
    // current one changes meanwhile.
    m_pCurrentTarif = m_pActiveProvider ? m_pActiveProvider->GetCurrentTarif() : nullptr;
    for (int controlId : {kActivationDayEdit, kActivationDayLabel})
        FindControl(this, controlId)->setVisible(m_showActivationDay);
    if (m_showActivationDay) {
        // Remains in place when there is no assignment table or no current provider, and then
        // accept() stores nothing.
        m_entryName = kNoAssignment;
        CZuordnung* assignments = m_pActiveProvider ? m_pActiveProvider->GetZuordnung() : nullptr;
        if (assignments && m_pCurrentTarif)
            m_entryName = assignments->Lookup(m_pCurrentTarif->GetId(), m_activationDay);
        WriteDateField(this, kActivationDayEdit, m_activationDay);
        // Remembered after the lookup and after the field has been written, so accept() compares
        // with the day the user was first shown.
        m_dayAtOpening = m_activationDay;
    }

    FindControl(this, kDeleteButton)->setEnabled(m_deleteAllowed);
    WriteCheckField(this, kSavePasswordCheck, m_savePassword);
}

// Reads into local variables first, so a field that fails to read leaves the members as they were.
// A hidden day field is not read, and m_activationDay keeps its value.
bool CDlgEditAnmeldung::ExchangeFromControls()
{
    std::string userName, password;
    COleDateTime day = m_activationDay;
    if (!ReadTextField(this, kUserNameEdit, userName, kMaxLoginChars) ||
        !ReadTextField(this, kPasswordEdit, password, kMaxLoginChars) ||
        (m_showActivationDay && !ReadDateField(this, kActivationDayEdit, day)))
        return false;
    m_userName = platform::TrimBlanks(userName);
    m_password = platform::TrimBlanks(password);
    m_savePassword = ReadCheckField(this, kSavePasswordCheck);
    m_activationDay = day;
    return true;
}

void CDlgEditAnmeldung::accept()
{
    if (!ExchangeFromControls())
        return;
    // Tested after trimming, so a name made only of blanks is refused as well. The dialog stays
    // open, but the members already hold the new values.
    if (m_userName.empty()) {
        RefuseField(this, kUserNameEdit, kEmptyUserNameText, m_strings.GetString(kLoginMessageTitle));
        return;
    }
    // Only a provider that has an entry of its own has an assignment whose
    // day can change; "null" must never be stored as an entry name.
    CZuordnung* assignments = m_pActiveProvider ? m_pActiveProvider->GetZuordnung() : nullptr;
    if (m_showActivationDay && assignments && m_pCurrentTarif && m_entryName != kNoAssignment &&
        !SameDay(m_activationDay, m_dayAtOpening)) {
        const std::string id = m_pCurrentTarif->GetId();
        // The changed day is stored by taking the assignment out and adding it again under the
        // same entry name. If there was none to remove, none is added.
        if (assignments->Remove(id))
            assignments->Add(id, m_entryName, m_activationDay);
    }
    QDialog::accept();
}

void CDlgEditAnmeldung::OnDelete()
{
    if (platform::MessageBox(this, m_strings.GetString(kDeleteQuestion), m_strings.GetString(kProgramTitle),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    if (m_pActiveProvider)
        m_pActiveProvider->DeleteProviderEntry(m_pCurrentTarif);
    // Ends as cancelled so that a caller acting on IDOK does not write the login into the entry
    // just deleted.
    reject();
}
