#include "connection/ActiveProvider.h"
#include "online/Pop.h"
#include "platform/MessageBox.h"
#include "ui/DlgPop3.h"
#include "ui/Vorlando2xDlg.h"

void CVorlando2xDlg::PrepareMailCheck()
{
    CPop& pop = m_pActiveProvider->GetPop();
    pop.SetBoxOwner(static_cast<QWidget*>(this));
    pop.SetPasswordPrompt([this](std::string& user, std::string& password, bool& save) {
        CDlgPop3Abfrage prompt(this, &m_settings);
        prompt.m_userName = user;
        if (prompt.DoModal() != platform::IDOK)
            return false;
        user = prompt.m_userName;
        password = prompt.m_password;
        save = prompt.m_savePassword;
        return true;
    });
}

void CVorlando2xDlg::CheckMail()
{
    if (!m_pActiveProvider)
        return;
    m_pActiveProvider->CheckMail();
}

void CVorlando2xDlg::OpenWebMail()
{
    if (!m_pActiveProvider)
        return;
    m_pActiveProvider->OpenWebMail();
}
