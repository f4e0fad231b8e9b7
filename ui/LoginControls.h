#pragma once

class QFormLayout;
class QWidget;

// The login rows that the new-connection and the login dialog share, with
// the control ids of both templates.
inline constexpr int kUserNameEdit = 1057;
inline constexpr int kSavePasswordCheck = 1060;
inline constexpr int kActivationDayEdit = 1090;
inline constexpr int kActivationDayLabel = 1103;
inline constexpr int kLoginMessageTitle = 5104;
inline constexpr char kEmptyUserNameText[] = "Der Benutzername darf nicht leer sein !";

// "Benutzername:", "Passwort:" (a password edit with the given id), the
// check box "Passwort speichern" and "Tag der Freischaltung:".
void AddLoginRows(QWidget* dialog, QFormLayout* form, int passwordEditId);
