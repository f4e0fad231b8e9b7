#pragma once

#include <string>

#include <QDialog>
#include <QFont>

#include "foundation/KelpoStrings.h"
#include "platform/OleDateTime.h"

class CTarif;
class ProviderDialogHost;
class QShowEvent;

// Edits the login of the phone-book entry assigned to the dial controller's
// current provider, and its activation day; can delete that entry. The
// caller writes the login into the entry after OK.
class CDlgEditAnmeldung : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLoginChars = 50;
    static constexpr int kDeleteButton = 3;

    CDlgEditAnmeldung(ProviderDialogHost* provider, bool deleteAllowed, bool showActivationDay,
                      QWidget* parent = nullptr);

    // The provider name for the caption.
    void SetTarifName(const std::string& name) { m_tarifName = name; }
    void SetUserName(const std::string& name) { m_userName = name; }
    void SetPassword(const std::string& password) { m_password = password; }
    void SetSavePassword(bool save) { m_savePassword = save; }

    // The values of the last OK, trimmed.
    std::string GetUserName() const { return m_userName; }
    std::string GetPassword() const { return m_password; }
    bool GetSavePassword() const { return m_savePassword; }
    const COleDateTime& GetActivationDay() const { return m_activationDay; }

    // Runs the dialog modally: IDOK, or IDCANCEL also after a deletion.
    int DoModal();
    // OK: refuses an empty user name; a changed activation day is stored
    // in the assignment.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    bool ExchangeFromControls();
    void OnDelete();

    std::string m_userName;
    std::string m_password;
    bool m_savePassword = false;
    COleDateTime m_activationDay;
    std::string m_tarifName;
    ProviderDialogHost* m_pActiveProvider;
    bool m_deleteAllowed;
    bool m_showActivationDay;
    CTarif* m_pCurrentTarif = nullptr;
    std::string m_entryName;
    COleDateTime m_dayAtOpening;
    KelpoStrings m_strings;
    QFont m_passwordFont;
};
