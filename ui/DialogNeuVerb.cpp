#include "ui/DialogNeuVerb.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "foundation/KelpoStrings.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "tariff/Tarif.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/DlgFreiminuten.h"
#include "ui/LoginControls.h"
#include "ui/ProviderDialogHost.h"

namespace {

constexpr int kEntryNameEdit = 1059;
constexpr int kPasswordEdit = 1058;
constexpr int kHelpButton = 1000;

}  // namespace

CDialogNeuVerb::CDialogNeuVerb(QWidget* parent)
    : QDialog(parent), m_activationDay(COleDateTime::GetCurrentTime())
{
    setWindowTitle(QStringLiteral("Vorlando Neue DFÜ-Verbindung anlegen"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Verbindungsname:"), WithControlId(new QLineEdit(this), kEntryNameEdit));
    AddLoginRows(this, form, kPasswordEdit);

    QHBoxLayout* buttons = OkCancelHelpRow(this, "Hilfe", kHelpButton, [this] { OnHelp(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

int CDialogNeuVerb::DoModal() { return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL; }

void CDialogNeuVerb::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDialogNeuVerb::OnInitDialog()
{
    WriteTextField(this, kEntryNameEdit, m_entryName);
    WriteTextField(this, kUserNameEdit, m_userName);
    WriteTextField(this, kPasswordEdit, m_password);

    KelpoStrings().LocalizeDialog(this, "DialogNeuVerb");
    SetDialogShellFont(this, m_passwordFont, kPasswordEdit);

    m_activationDay = COleDateTime::GetCurrentTime();
    WriteDateField(this, kActivationDayEdit, m_activationDay);

    if (m_loginLocked) {
        for (int controlId : {kPasswordEdit, kUserNameEdit, kActivationDayEdit})
            FindControl(this, controlId)->setEnabled(false);
        m_savePassword = true;
        FindControl(this, kSavePasswordCheck)->setEnabled(false);
    } else {
        FindControl(this, kUserNameEdit)->setFocus();
    }
    WriteCheckField(this, kSavePasswordCheck, m_savePassword);
}

bool CDialogNeuVerb::ExchangeFromControls()
{
    std::string entryName, userName, password;
    COleDateTime day;
    if (!ReadTextField(this, kEntryNameEdit, entryName) ||
        !ReadTextField(this, kUserNameEdit, userName, kMaxLoginChars) ||
        !ReadTextField(this, kPasswordEdit, password, kMaxLoginChars) || !ReadDateField(this, kActivationDayEdit, day))
        return false;
    m_entryName = platform::TrimBlanks(entryName);
    m_userName = platform::TrimBlanks(userName);
    m_password = platform::TrimBlanks(password);
    m_savePassword = ReadCheckField(this, kSavePasswordCheck);
    m_activationDay = day;
    return true;
}

void CDialogNeuVerb::accept()
{
    if (!ExchangeFromControls())
        return;
    const std::string title = KelpoStrings().GetString(kLoginMessageTitle);
    if (m_entryName.empty()) {
        RefuseField(this, kEntryNameEdit, "Der Verbindungsname darf nicht leer sein !", title);
        return;
    }
    if (m_userName.empty()) {
        RefuseField(this, kUserNameEdit, kEmptyUserNameText, title);
        return;
    }
    if (m_checkEntryName && m_checkEntryName(m_entryName) != 0) {
        RefuseField(this, kEntryNameEdit,
                    "Eine DFÜ-Verbindung unter diesem Namen existiert bereits.\n"
                    "Bitte wählen Sie einen anderen Verbindungsnamen !",
                    title);
        return;
    }
    if (m_pTarif && m_pTarif->HasFreeMinutes()) {
        CDlgFreiminuten freeMinutes(this);
        if (freeMinutes.ShowForTarif(m_pActiveProvider, m_pTarif->GetId(), m_entryName) != platform::IDOK)
            return;
    }
    QDialog::accept();
}

void CDialogNeuVerb::OnHelp()
{
    if (m_pActiveProvider)
        ShowHelpContext(m_pActiveProvider->GetProgramFolder(), kHelpContext);
}
