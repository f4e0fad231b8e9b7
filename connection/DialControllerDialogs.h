#pragma once

#include <string>

#include "platform/OleDateTime.h"

class CActiveProvider;
class CTarif;

// What the new-connection dialog collects for a provider's own entry.
struct NewConnectionValues {
    std::string entryName;
    std::string userName;
    std::string password;
    bool savePassword = false;
    COleDateTime activationDate;
};

// What the login dialog edits of a provider's entry.
struct LoginDataValues {
    std::string userName;
    std::string password;
    bool savePassword = false;
};

// The modal windows the dial controller opens. They live with the main
// window, which hands the controller an implementation; the controller
// itself links no window library. Results are the dialogs' modal results.
class DialControllerDialogs {
public:
    static constexpr int kWizardFinished = 12324;
    static constexpr int kWizardFinishedOnline = 12325;

    virtual ~DialControllerDialogs() = default;

    // The setup wizard with the controller's live connection and entries.
    virtual int RunSetupWizard(CActiveProvider& provider) = 0;
    // The free-minutes dialog of the tariff: 1 for OK.
    virtual int ShowFreeMinutes(CActiveProvider& provider, const std::string& tarifId,
                                const std::string& tarifName) = 0;
    // The new-connection dialog, preset from values; with the login locked
    // the user cannot change user name and password. IDOK fills values.
    virtual int ShowNewConnection(CActiveProvider& provider, CTarif& tarif, bool loginLocked,
                                  NewConnectionValues& values) = 0;
    // The login dialog of the provider's entry, preset from values; IDOK
    // fills them.
    virtual int ShowLoginData(CActiveProvider& provider, const std::string& providerName, bool allowDelete,
                              bool showActivationDay, LoginDataValues& values) = 0;
};
