/*
 * Shows the mailbox settings dialog and the shorter password prompt, both built in code with
 * numbered controls that are later found again by those numbers. The settings dialog loads its
 * controls from CSettings when it is shown, follows clicks by copying the controls into members,
 * and writes back to CSettings only when OK is pressed. The prompt touches no stored value: its
 * caller fills the public members before DoModal and reads them afterwards. In both, cancelling
 * leaves the values as they were before the dialog opened.
 */
#include "ui/DlgPop3.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"

namespace {

// Both dialogs build their input lines here. The id is what ReadTextField and WriteTextField use
// later to find the line again, so it has to be unique within the dialog.
QLineEdit* Edit(QWidget* parent, int id, bool password)
{
    auto* edit = WithControlId(new QLineEdit(parent), id);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Builds the button row for both dialogs; the optional extra button goes to the right of the
// cancel button. The row is returned without a parent and gets one when the caller adds it to its
// layout.
QHBoxLayout* OkCancel(QDialog* dialog, QPushButton* extra = nullptr)
{
    auto* ok = WithControlId(new QPushButton(QStringLiteral("OK"), dialog), platform::IDOK);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Abbrechen"), dialog), platform::IDCANCEL);
    ok->setDefault(true);
    // accept is virtual, so the click reaches the accept of the derived dialog, which reads the
    // controls before the window closes.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    if (extra)
        row->addWidget(extra);
    return row;
}

}  // namespace

// Builds the controls without values; these come in OnInitDialog, because the settings are handed
// over only after construction.
CDlgPop3::CDlgPop3(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Postfach-Abfrage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WithControlId(new QLabel(QStringLiteral("Aktivierung der POP3 Abfrage für Ihr Dravelo-Postfach"), this),
                                    IDC_INTRO));
    auto* check = WithControlId(new QCheckBox(QStringLiteral("Bei jeder Einwahl abfragen"), this), IDC_CHECK);
    auto* webMail = WithControlId(new QCheckBox(QStringLiteral("Dravelo Postfach öffnen"), this), IDC_WEBMAIL);
    // The web-mail offer stays locked until OnInitDialog or OnCheck finds that the configuration
    // allows it.
    webMail->setEnabled(false);
    auto* ssl = WithControlId(new QCheckBox(QStringLiteral("SSL Login"), this), IDC_SSL);
    layout->addWidget(check);
    layout->addWidget(webMail);
    layout->addWidget(ssl);
    auto* form = new QFormLayout;
    form->addRow(WithControlId(new QLabel(QStringLiteral("Benutzername:"), this), IDC_USER_LABEL), Edit(this, IDC_USER, false));
    form->addRow(new QLabel(QStringLiteral("Passwort:"), this), Edit(this, IDC_PASSWORD, true));
    layout->addLayout(form);
    layout->addWidget(WithControlId(new QCheckBox(QStringLiteral("Passwort speichern"), this), IDC_SAVE));
    auto* help = WithControlId(new QPushButton(QStringLiteral("Hilfe"), this), IDC_HELP);
    connect(help, &QPushButton::clicked, this, &CDlgPop3::OnHelp);
    layout->addLayout(OkCancel(this, help));
    // clicked is sent for user actions, not for setChecked, so loading the values in OnInitDialog
    // does not run these handlers.
    connect(check, &QCheckBox::clicked, this, &CDlgPop3::OnCheck);
    connect(webMail, &QCheckBox::clicked, this, &CDlgPop3::UpdateData);
}

// Closing the window by Escape or its frame ends in reject as well and therefore gives IDCANCEL.
int CDlgPop3::DoModal() { return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL; }

void CDlgPop3::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading then would overwrite what the user has already typed.
    if (!event->spontaneous())
        OnInitDialog();
    QDialog::showEvent(event);
}

// Without settings the answer is 0, so callers treat the web-mail offer as not allowed.
int CDlgPop3::MailRequestEnabled() const
{
    return m_pSettings ? m_pSettings->GetConfig().GetMailRequestEnabled() : 0;
}

// Fills the controls from the settings. Without settings the dialog is only localised and its
// fields stay as built.
void CDlgPop3::OnInitDialog()
{
    m_strings.LocalizeDialog(this, "DlgPop3");
    if (!m_pSettings)
        return;
    // Mode 1 is the mailbox check alone, mode 2 the check with web mail; any other number leaves
    // both off. accept writes the same numbers back.
    const int mode = platform::LeadingInt(m_pSettings->GetPOP3());
    auto* check = static_cast<QCheckBox*>(FindControl(this, IDC_CHECK));
    auto* webMail = static_cast<QCheckBox*>(FindControl(this, IDC_WEBMAIL));
    check->setChecked(mode == 1 || mode == 2);
    webMail->setEnabled(false);
    // Both modes unlock the web-mail box if the configuration allows it, but only mode 2 ticks it.
    // With mode 2 and the offer switched off, the check box is ticked and the web-mail box stays
    // locked.
    if (mode == 1 && MailRequestEnabled() != 0) {
        check->setChecked(true);
        webMail->setEnabled(true);
    } else if (mode == 2 && MailRequestEnabled() != 0) {
        webMail->setChecked(true);
        webMail->setEnabled(true);
    }
    SetDialogShellFont(this, m_passwordFont, IDC_PASSWORD);
    WriteCheckField(this, IDC_SAVE, platform::LeadingInt(m_pSettings->GetPOPSpeichern()) != 0);
    const std::string user = m_pSettings->GetPOP3Postfach();
    WriteTextField(this, IDC_USER, user.empty() ? std::string(kDefaultUser) : user);
    // The password is kept in the setting called DefaultBit; accept writes it to the same place.
    WriteTextField(this, IDC_PASSWORD, m_pSettings->GetDefaultBit());
    WriteCheckField(this, IDC_SSL, m_pSettings->GetSSLLogin() != 0);
    // Hiding the box does not change its tick, so accept writes the loaded SSL choice back even
    // when the user never saw it.
    FindControl(this, IDC_SSL)->setVisible(m_pSettings->GetConfig().GetPopSslEnabled() != 0);
    UpdateData();
}

// Copies from the controls into the members, never the other way. The SSL box is not among them;
// accept reads it directly.
void CDlgPop3::UpdateData()
{
    ReadTextField(this, IDC_USER, m_user);
    ReadTextField(this, IDC_PASSWORD, m_password);
    m_check = ReadCheckField(this, IDC_CHECK);
    m_webMail = ReadCheckField(this, IDC_WEBMAIL);
    m_save = ReadCheckField(this, IDC_SAVE);
}

// Unticking the check locks the web-mail box but keeps its tick, so ticking the check again brings
// the earlier choice back.
void CDlgPop3::OnCheck()
{
    UpdateData();
    QWidget* webMail = FindControl(this, IDC_WEBMAIL);
    if (!m_check)
        webMail->setEnabled(false);
    else if (MailRequestEnabled() != 0)
        webMail->setEnabled(true);
}

void CDlgPop3::OnHelp()
{
    if (m_pSettings)
        ShowHelpContext(m_pSettings->GetProgramFolder(), kHelpContext);
}

// Stores the input and closes. Without settings nothing is stored, yet the dialog still ends as
// accepted.
void CDlgPop3::accept()
{
    UpdateData();
    // A disabled web-mail box never counts: its tick may stand from a mode
    // that the configuration no longer allows.
    const bool webMail = m_webMail && FindControl(this, IDC_WEBMAIL)->isEnabled();
    if (m_pSettings) {
        if (m_user.empty())
            m_user = kDefaultUser;
        m_pSettings->SetPOP3Postfach(m_user);
        // An unticked check wins over web mail: check off gives "0" whatever the other box shows,
        // check on gives "1", and check on with an enabled, ticked web-mail box gives "2".
        m_pSettings->SetPOP3(!m_check ? "0" : webMail ? "2" : "1");
        if (m_save) {
            m_pSettings->SetDefaultBit(m_password);
            m_pSettings->SetPOPSpeichern("1");
        } else {
            // Without the tick, a password stored earlier is cleared too, so none is left behind
            // from a former choice.
            m_pSettings->SetDefaultBit("");
            m_pSettings->SetPOPSpeichern("0");
        }
        m_pSettings->SetSSLLogin(ReadCheckField(this, IDC_SSL) ? 1 : 0);
    }
    QDialog::accept();
}

// The settings pointer serves only to decide whether the texts are localised; name and password do
// not come from it.
CDlgPop3Abfrage::CDlgPop3Abfrage(QWidget* parent, CSettings* settings) : QDialog(parent), m_pSettings(settings)
{
    setWindowTitle(QStringLiteral("Postfach-Abfrage"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = WithControlId(
        new QLabel(QStringLiteral("Um Ihr Dravelo-Postfach abzufragen, geben Sie bitte Ihr Passwort ein."), this), IDC_INTRO);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    form->addRow(WithControlId(new QLabel(QStringLiteral("Benutzername:"), this), IDC_USER_LABEL), Edit(this, IDC_USER, false));
    form->addRow(new QLabel(QStringLiteral("Passwort:"), this), Edit(this, IDC_PASSWORD, true));
    layout->addLayout(form);
    layout->addWidget(WithControlId(new QCheckBox(QStringLiteral("Passwort speichern"), this), IDC_SAVE));
    layout->addLayout(OkCancel(this));
}

int CDlgPop3Abfrage::DoModal() { return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL; }

void CDlgPop3Abfrage::showEvent(QShowEvent* event)
{
    // The members go into the controls only when the program itself shows the window, so a
    // restored window keeps the typed input.
    if (!event->spontaneous()) {
        SetDialogShellFont(this, m_passwordFont, IDC_PASSWORD);
        if (m_pSettings)
            m_strings.LocalizeDialog(this, "DlgPop3Abfrage");
        WriteTextField(this, IDC_USER, m_userName);
        WriteTextField(this, IDC_PASSWORD, m_password);
        WriteCheckField(this, IDC_SAVE, m_savePassword);
    }
    QDialog::showEvent(event);
}

// The members change here alone, so after a cancel the caller still finds the values it put in.
void CDlgPop3Abfrage::accept()
{
    ReadTextField(this, IDC_USER, m_userName);
    ReadTextField(this, IDC_PASSWORD, m_password);
    m_savePassword = ReadCheckField(this, IDC_SAVE);
    QDialog::accept();
}
