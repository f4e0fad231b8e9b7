/*
 * Adds the shared login fields to a form row by row, each with a control id by which the calling
 * dialog can find it.
 */
#include "ui/LoginControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/DataExchange.h"

void AddLoginRows(QWidget* dialog, QFormLayout* form, int passwordEditId)
{
    form->addRow(QStringLiteral("Benutzername:"), WithControlId(new QLineEdit(dialog), kUserNameEdit));
    auto* password = WithControlId(new QLineEdit(dialog), passwordEditId);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Passwort:"), password);
    // The empty label keeps the box in the column of the edits.
    form->addRow(QString(), WithControlId(new QCheckBox(QStringLiteral("Passwort speichern"), dialog), kSavePasswordCheck));
    // Here the label has an id as well.
    form->addRow(WithControlId(new QLabel(QStringLiteral("Tag der Freischaltung:"), dialog), kActivationDayLabel),
                 WithControlId(new QLineEdit(dialog), kActivationDayEdit));
}
