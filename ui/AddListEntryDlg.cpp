/*
 * Runs a modal dialog with two text fields, where the derived class decides through Refusal()
 * which texts may pass. The base constructor builds the rows and buttons; OK leads to accept(),
 * which reads both edits by control id and either stays open or stores the texts and closes. Until
 * an OK passes, the getters give the texts the dialog was opened with, so callers check DoModal()
 * before using them.
 */
#include "ui/AddListEntryDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "protection/ProtectionTexts.h"
#include "ui/DataExchange.h"

CTwoTextDlg::CTwoTextDlg(QWidget* parent, const QString& caption, const QString& firstLabel,
                         const QString& secondLabel, const std::string& first, const std::string& second,
                         bool secondFirst)
    : QDialog(parent), m_first(first), m_second(second)
{
    setWindowTitle(caption);
    // The id belongs to the text, not to the place on screen: accept() finds the first text under
    // IDC_FIRST even when its row is the lower one.
    auto* firstEdit = WithControlId(new QLineEdit(QString::fromStdString(first), this), IDC_FIRST);
    auto* secondEdit = WithControlId(new QLineEdit(QString::fromStdString(second), this), IDC_SECOND);
    auto* form = new QFormLayout;
    if (secondFirst) {
        form->addRow(secondLabel, secondEdit);
        form->addRow(firstLabel, firstEdit);
    } else {
        form->addRow(firstLabel, firstEdit);
        form->addRow(secondLabel, secondEdit);
    }
    auto* ok = WithControlId(new QPushButton(QStringLiteral("Übernehmen"), this), platform::IDOK);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Abbrechen"), this), platform::IDCANCEL);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CTwoTextDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CTwoTextDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The cursor starts in the upper field and Tab goes down.
    QWidget* upper = secondFirst ? secondEdit : firstEdit;
    QWidget* lower = secondFirst ? firstEdit : secondEdit;
    QWidget::setTabOrder(upper, lower);
    QWidget::setTabOrder(lower, ok);
    QWidget::setTabOrder(ok, cancel);
    upper->setFocus();
}

int CTwoTextDlg::DoModal() { return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL; }

void CTwoTextDlg::accept()
{
    std::string first, second;
    ReadTextField(this, IDC_FIRST, first);
    ReadTextField(this, IDC_SECOND, second);
    // Both texts are checked before either member is assigned, so a refused OK leaves the previous
    // pair whole.
    if (const std::string refusal = Refusal(first, second); !refusal.empty()) {
        RefuseField(this, IDC_FIRST, refusal, windowTitle().toStdString());
        return;
    }
    m_first = first;
    m_second = second;
    // The base call sets the Accepted result and ends exec(), which DoModal() then turns into
    // IDOK.
    QDialog::accept();
}

CAddNumber::CAddNumber(QWidget* parent, const std::string& name, const std::string& number)
    : CTwoTextDlg(parent, QStringLiteral("Rufnummern hinzufügen"), QStringLiteral("Name:"),
                  QStringLiteral("Rufnummer:"), name, number, false)
{
}

std::string CAddNumber::Refusal(const std::string& first, const std::string& second) const
{
    if (protection::IsListField(first) && protection::IsListField(second))
        return {};
    return "Name und Rufnummer dürfen keine Tabulatoren, Zeilenumbrüche und kein \"*###*\" enthalten.";
}

// The final true puts the prefix row on top. The description is still the first text, so
// GetDescription() and Refusal() keep their argument order.
CAddPresel::CAddPresel(QWidget* parent, const std::string& description, const std::string& prefix)
    : CTwoTextDlg(parent, QStringLiteral("Dialervorwahl hinzufügen"), QStringLiteral("Beschreibung:"),
                  QStringLiteral("Vorwahl:"), description, prefix, true)
{
}

std::string CAddPresel::Refusal(const std::string& first, const std::string& second) const
{
    if (protection::IsPrefixDescription(first) && protection::IsPrefixField(second))
        return {};
    return "Die Beschreibung darf kein Komma enthalten, Vorwahl und Beschreibung keine Zeilenumbrüche.";
}
