#include "ui/Vorlando2xDlgDialogs.h"

// The settings first: the RAS declarations define error macros that the
// registry layer's constants of the same names must not meet.
#include "foundation/Settings.h"
#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "platform/MessageBox.h"
#include "ui/DialogNeuVerb.h"
#include "ui/DlgEditAnmeldung.h"
#include "ui/DlgFreiminuten.h"

int MainWindowDialogs::RunSetupWizard(CActiveProvider&) { return 0; }

int MainWindowDialogs::ShowFreeMinutes(CActiveProvider& provider, const std::string& tarifId,
                                       const std::string& tarifName)
{
    m_host.m_provider = &provider;
    CDlgFreiminuten dialog(m_mainWindow);
    return dialog.ShowForTarif(&m_host, tarifId, tarifName);
}

int MainWindowDialogs::ShowNewConnection(CActiveProvider& provider, CTarif& tarif, bool loginLocked,
                                         NewConnectionValues& values)
{
    m_host.m_provider = &provider;
    CDialogNeuVerb dialog(m_mainWindow);
    dialog.SetTarif(&tarif);
    dialog.SetActiveProvider(&m_host);
    dialog.SetLoginLocked(loginLocked);
    dialog.SetRasConnection(
        [&provider](const std::string& name) { return provider.GetConnection()->ValidateEntryName(name.c_str()); });
    dialog.SetEntryName(values.entryName);
    dialog.SetUserName(values.userName);
    dialog.SetPassword(values.password);
    const int result = dialog.DoModal();
    if (result == platform::IDOK) {
        values.entryName = dialog.GetEntryName();
        values.userName = dialog.GetUserName();
        values.password = dialog.GetPassword();
        values.savePassword = dialog.GetSavePassword();
        values.activationDate = dialog.GetActivationDay();
    }
    return result;
}

int MainWindowDialogs::ShowLoginData(CActiveProvider& provider, const std::string& providerName, bool allowDelete,
                                     bool showActivationDay, LoginDataValues& values)
{
    m_host.m_provider = &provider;
    CDlgEditAnmeldung dialog(&m_host, allowDelete, showActivationDay, m_mainWindow);
    dialog.SetTarifName(providerName);
    dialog.SetUserName(values.userName);
    dialog.SetPassword(values.password);
    dialog.SetSavePassword(values.savePassword);
    const int result = dialog.DoModal();
    if (result == platform::IDOK) {
        values.userName = dialog.GetUserName();
        values.password = dialog.GetPassword();
        values.savePassword = dialog.GetSavePassword();
    }
    return result;
}

CTarifModul* MainWindowDialogs::Host::GetTarifModul() { return m_provider ? m_provider->GetTarifModul() : nullptr; }
CTarif* MainWindowDialogs::Host::GetCurrentTarif() { return m_provider ? m_provider->GetCurrentTarif() : nullptr; }
CZuordnung* MainWindowDialogs::Host::GetZuordnung() { return m_provider ? m_provider->GetZuordnung() : nullptr; }
bool MainWindowDialogs::Host::DeleteProviderEntry(CTarif* tarif)
{
    return m_provider && m_provider->DeleteProviderEntry(tarif);
}
std::string MainWindowDialogs::Host::GetProgramFolder()
{
    return m_provider ? m_provider->GetSettings()->GetProgramFolder() : std::string();
}

bool MainWindowDialogs::RasEntry::DoesEntryExist(CUT_RAS& ras, const std::string& name)
{
    return m_entries.DoesEntryExist(&ras, name);
}

int MainWindowDialogs::RasEntry::AddEntry(const std::string& name, CUT_RAS& ras, const std::string& number,
                                          const std::string& deviceType, const std::string& deviceName,
                                          const std::string& folder, const std::string& userName,
                                          const std::string& password, bool savePassword)
{
    return m_entries.AddEntry(name, &ras, number, deviceType, deviceName, folder, userName, password, savePassword);
}

int MainWindowDialogs::RasEntry::EditEntry(const std::string& name, CUT_RAS& ras, const std::string& number,
                                           const std::string& deviceType, const std::string& deviceName,
                                           const std::string& folder, const std::string& userName,
                                           const std::string& password, bool keepDevice, bool savePassword,
                                           bool clearCustomDial)
{
    return m_entries.EditEntry(name, &ras, number, deviceType, deviceName, folder, userName, password, keepDevice,
                               savePassword, clearCustomDial);
}

int MainWindowDialogs::RasEntry::GetSimpleDialEntryProperties(const std::string& name, CUT_RAS& ras,
                                                              std::string& userName, std::string& password,
                                                              bool& saved)
{
    return m_entries.GetSimpleDialEntryProperties(name, &ras, userName, password, saved);
}

int MainWindowDialogs::RasEntry::UpdateDialEntryProperties(const std::string& name, CUT_RAS& ras,
                                                           const std::string& userName, const std::string& password,
                                                           bool savePassword)
{
    return m_entries.UpdateDialEntryProperties(name, &ras, userName, password, savePassword);
}

int MainWindowDialogs::RasEntry::SetDefaultConnection(const std::string& name)
{
    return m_entries.SetDefaultConnection(name);
}
