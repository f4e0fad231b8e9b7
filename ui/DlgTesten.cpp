/*
 * Asks whether the speed of the selected provider should be tested now and offers not to ask
 * again. DoModal copies m_dontAskAgain into the check box before it runs the dialog, and accept
 * copies it back. The dialog runs no test itself; the caller acts on the returned IDOK or
 * IDCANCEL.
 */
#include "ui/DlgTesten.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/KelpoStrings.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "platform/MessageBox.h"
#include "ui/DataExchange.h"

// Sets fixed texts first; OnInitDialog can replace them through the control ids.
CDlgTesten::CDlgTesten(QWidget* parent, CActiveProvider* provider) : QDialog(parent), m_pActiveProvider(provider)
{
    setWindowTitle(QStringLiteral("Quick-Test"));
    setFont(QFont(kShellDialogFace, 8));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    auto* question = WithControlId(
        new QLabel(QStringLiteral("Möchten Sie die Geschwindigkeit des ausgewählten Anbieters jetzt testen?"), this),
        1163);
    question->setWordWrap(true);
    question->setMinimumWidth(260);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(question, 1);
    m_dontAsk = WithControlId(new QCheckBox(QStringLiteral("diesen Dialog nicht mehr anzeigen"), this), IDC_DONT_ASK);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = WithControlId(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), platform::IDOK);
    ok->setDefault(true);
    WithControlId(buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole), platform::IDCANCEL);
    // accept is virtual, so OK runs the override below and the tick is taken over.
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addWidget(m_dontAsk);
    layout->addWidget(buttons);
}

int CDlgTesten::DoModal()
{
    // Must come before exec, which returns only after the dialog has closed.
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CDlgTesten::OnInitDialog()
{
    KelpoStrings().LocalizeDialog(this, "DlgTesten");
    // Any value other than 0 shows as ticked.
    m_dontAsk->setChecked(m_dontAskAgain != 0);
}

void CDlgTesten::accept()
{
    // Taken over on OK only: a user who ticks the box and then cancels will be asked again. The
    // value is normalised to 1 or 0, so 5 becomes 1 if the tick stays.
    m_dontAskAgain = m_dontAsk->isChecked() ? 1 : 0;
    QDialog::accept();
}
