#pragma once

#include <string>
#include <vector>

#include "connection/RasCheck.h"
#include "ui/WzdPage.h"

class QComboBox;
class QLineEdit;
class SearchProgress;

// What the device and prefix pages share: a check dial to the free account
// on Next, its retries and its messages, the busy indicator and the texts.
class CheckDialPage : public CWzdPage {
    Q_OBJECT
public:
    static constexpr int kBusyIndicator = 1206;

    CheckDialPage(CWzdSheetOption* sheet, int dialogId, CUT_RAS* ras, RasEntryOperations* rasEntry);

    void InitChecks(CSettings* settings, const std::string& entryName);
    void OnCancel() override;
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    virtual int StartCheckDial(int value) = 0;
    virtual void OnCheckError(int error, int value) = 0;
    virtual void OnCheckConnected() = 0;
    RasCheck& GetRasCheck() { return m_rasCheck; }

protected:
    void OnTimer(platform::UINT_PTR id) override;
    // The common start of Next: busy, Cancel off, the first dial.
    int BeginCheckDial();
    // The dial itself, with the prefix already set; retry or error handling
    // of a start that failed.
    int RunCheckDial(int value);
    void GiveUp();
    void SetBusy(bool busy);
    void FillDeviceList(QComboBox* combo, std::string* firstName, std::string* firstType);
    void BuildCommonControls(QWidget* input);

    RasCheck m_rasCheck;
    std::string m_deviceName;
    std::string m_deviceType = "modem";
    int m_givenUp = 0;
    int m_retryCounter = 0;
    SearchProgress* m_busy = nullptr;
};

// The choice of device, when the search found none that connects.
class CWzdPageOption3 : public CheckDialPage {
    Q_OBJECT
public:
    static constexpr int kDeviceCombo = 5536;

    CWzdPageOption3(CWzdSheetOption* sheet, CUT_RAS* ras, RasEntryOperations* rasEntry);
    void OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;

    int StartCheckDial(int value) override;
    void OnCheckError(int error, int value) override;
    void OnCheckConnected() override;
    void OnDeviceSelected();

private:
    QComboBox* m_combo;
    std::string m_dialPrefix;
    int m_selectionAtActivation = -1;
    int m_activations = -1;
};

// The digit that opens an outside line.
class CWzdPageOption4 : public CheckDialPage {
    Q_OBJECT
public:
    static constexpr int kDialStringEdit = 1226;
    // The carrier whose prefix a second dial tries.
    static constexpr char kCarrierSuffix[] = "01033";

    CWzdPageOption4(CWzdSheetOption* sheet, CUT_RAS* ras, RasEntryOperations* rasEntry);
    void OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;

    int StartCheckDial(int value) override;
    void OnCheckError(int error, int value) override;
    void OnCheckConnected() override;

private:
    QLineEdit* m_edit;
    std::string m_dialString;
    std::string m_dialStringAtActivation;
    std::string m_carrierSuffix;
};
