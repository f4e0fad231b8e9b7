#pragma once

#include <string>

#include "connection/DialControllerDialogs.h"
#include "ui/ProviderDialogHost.h"

class QWidget;

// The windows the dial controller opens, as the main window provides them,
// and the controller as those windows see it. The main window makes one over
// its controller and hands it to CActiveProvider::SetDialogs; the same object
// serves every other dialog that wants a ProviderDialogHost.
class ControllerDialogs : public DialControllerDialogs, public ProviderDialogHost {
public:
    // Neither is owned; parent may be null (the dialogs then have none).
    ControllerDialogs(CActiveProvider* provider, QWidget* parent);

    // DialControllerDialogs
    int RunSetupWizard(CActiveProvider& provider) override;
    int ShowFreeMinutes(CActiveProvider& provider, const std::string& tarifId, const std::string& tarifName) override;
    int ShowNewConnection(CActiveProvider& provider, CTarif& tarif, bool loginLocked,
                          NewConnectionValues& values) override;
    int ShowLoginData(CActiveProvider& provider, const std::string& providerName, bool allowDelete,
                      bool showActivationDay, LoginDataValues& values) override;

    // ProviderDialogHost
    CTarifModul* GetTarifModul() override;
    CTarif* GetCurrentTarif() override;
    CZuordnung* GetZuordnung() override;
    bool DeleteProviderEntry(CTarif* tarif) override;
    std::string GetProgramFolder() override;

private:
    CActiveProvider* m_pActiveProvider;
    QWidget* m_pParent;
};
