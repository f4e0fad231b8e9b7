/*
 * Declares two modal dialogs around the mailbox login. CDlgPop3 needs SetSettings before DoModal
 * and exchanges its values with CSettings; CDlgPop3Abfrage exchanges them with its caller through
 * public members. Both override accept to collect the input and showEvent to fill the controls.
 */
#pragma once

#include <string>

#include <QDialog>
#include <QFont>

#include "foundation/KelpoStrings.h"

class CSettings;
class QShowEvent;

// "Postfach-Abfrage": switches the mailbox check after each dial-in on and
// off, with the web-mail offer, SSL and the stored login.
class CDlgPop3 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 5523;
    enum ControlId : int {
        IDC_INTRO = 1218,
        IDC_CHECK = 1018,
        IDC_WEBMAIL = 1137,
        IDC_SSL = 1178,
        IDC_USER_LABEL = 1221,
        IDC_USER = 1009,
        IDC_PASSWORD = 1010,
        IDC_SAVE = 1026,
        IDC_HELP = 1000,
    };
    static constexpr int kHelpContext = 3800;
    // Shown when no user name is stored, and stored when the field is left empty.
    static constexpr char kDefaultUser[] = "Benutzer";

    explicit CDlgPop3(QWidget* parent = nullptr);
    // The dialog does not own the settings; they must outlive it.
    void SetSettings(CSettings* settings) { m_pSettings = settings; }
    int DoModal();
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void UpdateData();
    void OnCheck();
    void OnHelp();
    int MailRequestEnabled() const;

    CSettings* m_pSettings = nullptr;
    // These members mirror the controls as of the last UpdateData and are not the stored values.
    std::string m_user;
    std::string m_password;
    bool m_check = false;
    bool m_save = false;
    bool m_webMail = false;
    QFont m_passwordFont;
    KelpoStrings m_strings;
};

// The password prompt of the mailbox check when no password is stored.
class CDlgPop3Abfrage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 189;
    enum ControlId : int {
        IDC_INTRO = 1218,
        IDC_USER_LABEL = 1221,
        IDC_USER = 1057,
        IDC_PASSWORD = 1058,
        IDC_SAVE = 1163,
    };

    CDlgPop3Abfrage(QWidget* parent, CSettings* settings);
    int DoModal();
    void accept() override;

    // Input and result at once: set before DoModal, valid as the user's answer only after IDOK.
    std::string m_userName;
    std::string m_password;
    bool m_savePassword = false;

protected:
    void showEvent(QShowEvent* event) override;

private:
    CSettings* m_pSettings;
    QFont m_passwordFont;
    KelpoStrings m_strings;
};
