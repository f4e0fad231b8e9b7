#pragma once

#include <functional>
#include <string>

#include <QDialog>
#include <QFont>

#include "platform/OleDateTime.h"

class CTarif;
class ProviderDialogHost;
class QShowEvent;

// Collects name and login of the phone-book entry the dial controller is
// about to create for a provider; the caller creates the entry from the
// values after OK. A tariff with free minutes asks for the period's usage
// before the dialog may close.
class CDialogNeuVerb : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 3000;
    static constexpr int kMaxLoginChars = 50;
    // The dialing library's entry-name check: 0 for a valid name that no
    // entry has yet, anything else refuses it.
    using EntryNameCheck = std::function<int(const std::string& name)>;

    explicit CDialogNeuVerb(QWidget* parent = nullptr);

    void SetTarif(CTarif* tarif) { m_pTarif = tarif; }
    void SetActiveProvider(ProviderDialogHost* provider) { m_pActiveProvider = provider; }
    // Without a check every well-formed name passes.
    void SetRasConnection(EntryNameCheck check) { m_checkEntryName = std::move(check); }
    // A tariff without registration: its login is fixed and always saved.
    void SetLoginLocked(bool locked) { m_loginLocked = locked; }

    void SetEntryName(const std::string& name) { m_entryName = name; }
    void SetUserName(const std::string& name) { m_userName = name; }
    void SetPassword(const std::string& password) { m_password = password; }

    // The values of the last OK, trimmed.
    std::string GetEntryName() const { return m_entryName; }
    std::string GetUserName() const { return m_userName; }
    std::string GetPassword() const { return m_password; }
    bool GetSavePassword() const { return m_savePassword; }
    const COleDateTime& GetActivationDay() const { return m_activationDay; }

    // Runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();
    // OK: refuses empty names and a name the dialing library rejects.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    bool ExchangeFromControls();
    void OnHelp();

    std::string m_entryName;
    std::string m_userName;
    std::string m_password;
    bool m_savePassword = false;
    COleDateTime m_activationDay;
    CTarif* m_pTarif = nullptr;
    ProviderDialogHost* m_pActiveProvider = nullptr;
    EntryNameCheck m_checkEntryName;
    bool m_loginLocked = false;
    QFont m_passwordFont;
};
