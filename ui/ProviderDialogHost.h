#pragma once

#include <string>

class CTarif;
class CTarifModul;
class CZuordnung;

// What the login and free-minute dialogs reach of the dial controller. The
// dial controller implements it; a dialog only borrows it for its run.
class ProviderDialogHost {
public:
    virtual ~ProviderDialogHost() = default;

    virtual CTarifModul* GetTarifModul() = 0;
    // The provider chosen for dialing.
    virtual CTarif* GetCurrentTarif() = 0;
    // The controller's assignment store (the same call as the tariff
    // engine's TarifHost, so one controller serves both); may be null.
    virtual CZuordnung* GetZuordnung() = 0;
    // Deletes the provider's own phone-book entry and its assignment.
    virtual bool DeleteProviderEntry(CTarif* tarif) = 0;
    // The program folder of the controller's settings, where the help file lies.
    virtual std::string GetProgramFolder() = 0;
};
