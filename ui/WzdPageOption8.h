#pragma once

#include <string>

#include "ui/WzdPage.h"

class CUT_RAS;
class QComboBox;
class QLineEdit;
class QProgressBar;
class RasEntryOperations;

// Manual set-up: the user picks the device and types the dial string; Next
// stores them and dials the free account directly.
class CWzdPageOption8 : public CWzdPage {
    Q_OBJECT
public:
    static constexpr int kDeviceCombo = 5536;
    static constexpr int kDialStringEdit = 1226;
    static constexpr int kProgressBar = 1206;
    static constexpr int kAutomaticButton = 1236;

    CWzdPageOption8(CWzdSheetOption* sheet, CUT_RAS* ras, RasEntryOperations* rasEntry);

    void OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    void OnDeviceSelected();
    // 0 when the dial started; else why not.
    int DialFreeAccount();
    // -1 failed, 0 going on, 1 connected.
    int OnRasState(platform::WPARAM value);
    void OnRasMessage(platform::WPARAM value);
    void OnDialFailed();
    void SetDialing(bool dialing);
    void OnConnected();

private:
    void FillDeviceList();
    void SelectDevice(bool takeFirst);
    void Advance();

    CUT_RAS* m_pRas;
    RasEntryOperations* m_pRasEntry;
    QComboBox* m_combo;
    QLineEdit* m_edit;
    QProgressBar* m_progress;
    std::string m_dialString;
    std::string m_deviceName;
    std::string m_deviceType = "modem";
    int m_progressStep = 1;
};
