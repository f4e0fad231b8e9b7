#pragma once

#include <string>

#include "ui/WzdPage.h"

// The introduction page: the welcome texts; switches the autostart on.
class CWzdPageOption1 : public CWzdPage {
    Q_OBJECT
public:
    explicit CWzdPageOption1(CWzdSheetOption* sheet);
    void OnInitDialog() override;
    bool OnSetActive() override;
};

// No modem found: search again, add a modem to the system, or go on.
class CWzdPageOption5 : public CWzdPage {
    Q_OBJECT
public:
    static constexpr int kRetryButton = 1227;
    static constexpr int kInstallButton = 1225;

    explicit CWzdPageOption5(CWzdSheetOption* sheet);
    void OnInitDialog() override;
};

// The tariff download failed: the hotline, and Finish all the same.
class CWzdPageOption6 : public CWzdPage {
    Q_OBJECT
public:
    static constexpr int kOptionsButton = 1228;

    explicit CWzdPageOption6(CWzdSheetOption* sheet);
    void OnInitDialog() override;
    bool OnWizardFinish() override;
    // The device and dial string in the modem dialog; taken after OK.
    void OnOptions();

private:
    std::string m_deviceName;
    std::string m_deviceType = "modem";
    std::string m_dialString;
};

// Adds a modem to the system: the system's own dialog, started detached.
void InstallModem();
