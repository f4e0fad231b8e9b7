/*
 * Opens the dial controller's dialogs modally, and answers questions from such dialogs by
 * forwarding them to the controller. The two dialogs for login values start from what the caller
 * passes and write the edited values back only on IDOK. Where a dialog wants a host it gets this
 * object itself, so its calls come back to the forwarding methods at the end.
 */
#include "ui/ControllerDialogs.h"

// The registry's error constants before RAS defines the same names as macros.
#include "foundation/Settings.h"

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "platform/MessageBox.h"
#include "ui/DialogNeuVerb.h"
#include "ui/DlgEditAnmeldung.h"
#include "ui/DlgFreiminuten.h"
#include "ui/WzdSheetOption.h"

ControllerDialogs::ControllerDialogs(CActiveProvider* provider, QWidget* parent)
    : m_pActiveProvider(provider), m_pParent(parent)
{
}

int ControllerDialogs::RunSetupWizard(CActiveProvider& provider)
{
    CWzdSheetOption sheet(m_pParent, provider.GetConnection(), provider.GetRasEntry());
    sheet.SetActiveProvider(&provider);
    return sheet.DoModal();
}

int ControllerDialogs::ShowFreeMinutes(CActiveProvider&, const std::string& tarifId, const std::string& tarifName)
{
    CDlgFreiminuten dlg(m_pParent);
    return dlg.ShowForTarif(this, tarifId, tarifName);
}

int ControllerDialogs::ShowNewConnection(CActiveProvider& provider, CTarif& tarif, bool loginLocked,
                                         NewConnectionValues& values)
{
    CDialogNeuVerb dlg(m_pParent);
    dlg.SetTarif(&tarif);
    // Despite the setter's name, the dialog gets this host object and not the CActiveProvider
    // passed as a parameter.
    dlg.SetActiveProvider(this);
    dlg.SetLoginLocked(loginLocked);
    CUT_RAS* ras = provider.GetConnection();
    // The lambda keeps the bare connection pointer and uses it untested, so the connection must
    // exist and stay alive while the dialog runs. The dialog itself ends with this method.
    dlg.SetRasConnection([ras](const std::string& name) { return ras->ValidateEntryName(name.c_str()); });
    dlg.SetEntryName(values.entryName);
    dlg.SetUserName(values.userName);
    dlg.SetPassword(values.password);
    const int result = dlg.DoModal();
    // After a cancel, values is as the caller filled it. The password choice and the activation
    // date are not preset in the dialog, so they travel outwards only.
    if (result == platform::IDOK) {
        values.entryName = dlg.GetEntryName();
        values.userName = dlg.GetUserName();
        values.password = dlg.GetPassword();
        values.savePassword = dlg.GetSavePassword();
        values.activationDate = dlg.GetActivationDay();
    }
    return result;
}

int ControllerDialogs::ShowLoginData(CActiveProvider&, const std::string& providerName, bool allowDelete,
                                     bool showActivationDay, LoginDataValues& values)
{
    CDlgEditAnmeldung dlg(this, allowDelete, showActivationDay, m_pParent);
    dlg.SetTarifName(providerName);
    dlg.SetUserName(values.userName);
    dlg.SetPassword(values.password);
    dlg.SetSavePassword(values.savePassword);
    const int result = dlg.DoModal();
    if (result == platform::IDOK) {
        values.userName = dlg.GetUserName();
        values.password = dlg.GetPassword();
        values.savePassword = dlg.GetSavePassword();
    }
    return result;
}

// These answers come from the provider fixed at construction, not from the one passed to a Show
// method.
CTarifModul* ControllerDialogs::GetTarifModul() { return m_pActiveProvider->GetTarifModul(); }
CTarif* ControllerDialogs::GetCurrentTarif() { return m_pActiveProvider->GetCurrentTarif(); }
CZuordnung* ControllerDialogs::GetZuordnung() { return m_pActiveProvider->GetZuordnung(); }
bool ControllerDialogs::DeleteProviderEntry(CTarif* tarif) { return m_pActiveProvider->DeleteProviderEntry(tarif); }
std::string ControllerDialogs::GetProgramFolder() { return m_pActiveProvider->GetSettings()->GetProgramFolder(); }
