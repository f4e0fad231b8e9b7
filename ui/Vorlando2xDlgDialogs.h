#pragma once

#include <string>

#include "brindl/RasEntry.h"
#include "connection/DialControllerDialogs.h"
#include "connection/RasEntryOperations.h"
#include "ui/ProviderDialogHost.h"

class CActiveProvider;
class QWidget;

// What the main window hands its dial controller: the dialing library's
// phone-book entry operations and the modal dialogs the controller opens,
// owned by the main window. The setup wizard is not there yet: without it
// the controller's first-run check ends the program as a cancelled wizard.
class MainWindowDialogs : public DialControllerDialogs {
public:
    explicit MainWindowDialogs(QWidget* mainWindow) : m_mainWindow(mainWindow) {}

    void SetActiveProvider(CActiveProvider* provider) { m_host.m_provider = provider; }
    RasEntryOperations& GetRasEntry() { return m_rasEntry; }

    int RunSetupWizard(CActiveProvider& provider) override;
    int ShowFreeMinutes(CActiveProvider& provider, const std::string& tarifId, const std::string& tarifName) override;
    int ShowNewConnection(CActiveProvider& provider, CTarif& tarif, bool loginLocked,
                          NewConnectionValues& values) override;
    int ShowLoginData(CActiveProvider& provider, const std::string& providerName, bool allowDelete,
                      bool showActivationDay, LoginDataValues& values) override;

private:
    // The dial controller as the provider dialogs see it.
    class Host : public ProviderDialogHost {
    public:
        CTarifModul* GetTarifModul() override;
        CTarif* GetCurrentTarif() override;
        CZuordnung* GetZuordnung() override;
        bool DeleteProviderEntry(CTarif* tarif) override;
        std::string GetProgramFolder() override;

        CActiveProvider* m_provider = nullptr;
    };

    // The entry class of the dialing library behind the controller's seam.
    class RasEntry : public RasEntryOperations {
    public:
        bool DoesEntryExist(CUT_RAS& ras, const std::string& name) override;
        int AddEntry(const std::string& name, CUT_RAS& ras, const std::string& number, const std::string& deviceType,
                     const std::string& deviceName, const std::string& folder, const std::string& userName,
                     const std::string& password, bool savePassword) override;
        int EditEntry(const std::string& name, CUT_RAS& ras, const std::string& number, const std::string& deviceType,
                      const std::string& deviceName, const std::string& folder, const std::string& userName,
                      const std::string& password, bool keepDevice, bool savePassword, bool clearCustomDial) override;
        int GetSimpleDialEntryProperties(const std::string& name, CUT_RAS& ras, std::string& userName,
                                         std::string& password, bool& saved) override;
        int UpdateDialEntryProperties(const std::string& name, CUT_RAS& ras, const std::string& userName,
                                      const std::string& password, bool savePassword) override;
        int SetDefaultConnection(const std::string& name) override;

    private:
        CRasEntry m_entries;
    };

    QWidget* m_mainWindow;
    Host m_host;
    RasEntry m_rasEntry;
};
