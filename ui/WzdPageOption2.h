#pragma once

#include <string>
#include <vector>

#include "connection/RasCheck.h"
#include "connection/RasDevice.h"
#include "connection/SerialModem.h"
#include "connection/TapiDevice.h"
#include "ui/WzdPage.h"

class SearchProgress;

// The automatic device search: the dial-up devices by device check dials,
// then the serial modems by AT commands, then the telephony lines by a test
// call; the first device that answers gets a check dial to the free
// account, and the first check dial that connects ends the search.
class CWzdPageOption2 : public CWzdPage {
    Q_OBJECT
public:
    static constexpr int kInstallButton = 1225;
    static constexpr int kRetryButton = 1226;
    static constexpr int kBusyIndicator = 1206;

    CWzdPageOption2(CWzdSheetOption* sheet, CUT_RAS* ras, RasEntryOperations* rasEntry);

    void InitChecks(CSettings* settings, const std::string& entryName);

    void OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    bool OnWizardFinish() override;
    void OnCancel() override;
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    void StartDetection();
    int StartCheckDial(int family, int value);
    void ErrorHandling(int family, int error, int value);
    int GetSearchState() const { return m_searchState; }

protected:
    void OnTimer(platform::UINT_PTR id) override;

private:
    void PrepareDetection();
    void CollectRasDevices();
    void OnNoDeviceFound();
    void OnCheckConnected();
    void OnErrorMessage(platform::WPARAM wParam, platform::LPARAM lParam);

    std::vector<std::string> m_modems;
    std::vector<std::string> m_isdnDevices;
    std::vector<std::string> m_candidates;
    SerialModem m_serialModem;
    TapiDevice m_tapiDevice;
    RasDevice m_rasDevice;
    RasCheck m_rasCheck;
    bool m_devicesFound = false;
    int m_passCounter = 0;
    int m_retryCounter = 0;
    int m_searchState = 0;
    std::string m_dialPrefix;
    std::string m_deviceName;
    std::string m_deviceType = "modem";
    SearchProgress* m_busy;
};
