#pragma once

#include <memory>
#include <string>

#include "ui/DlgBenutzerdefiniert.h"
#include "ui/PshSheet.h"

class CRechnungsprotokoll;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;

// "Standard": device, dial string, default provider, auto-connect,
// autostart, the dialer protection's settings and the tariff update.
class CPpg_Optionen : public CPropertyPage {
public:
    static constexpr char kCheapest[] = "- Günstigstem Anbieter -";
    enum : int {
        IDC_DEVICE = 5537,
        IDC_DIALSTRING = 1068,
        IDC_CONNECTION = 1079,
        IDC_AUTOMATIC = 1121,
        IDC_AUTOSTART = 1122,
        IDC_PROTECTION = 1183,
        IDC_UPDATE = 1049,
        IDC_TARIFDATE = 1047,
    };

    CPpg_Optionen();
    void OnInitDialog() override;
    void OnOK() override;
    void FillConnectList();
    void OnUpdateTarif();

    std::string m_defaultConnection;
    std::string m_deviceType;
    std::string m_deviceName;
    std::string m_automatic;
    std::string m_dialString;
    bool m_autostart = false;
    int m_deviceAtOpening = -1;
    int m_deviceNow = -1;

private:
    void OnDeviceChanged(int index);
    void OnConnectionChanged(int index);
    void ShowTarifDate();

    QComboBox* m_devices;
    QLineEdit* m_dialStringEdit;
    QComboBox* m_connections;
    QComboBox* m_automaticBox;
    QCheckBox* m_autostartBox;
    QLabel* m_tarifDate;
};

// "Erweitert": the provider filter, the cost logs, the mailbox check and,
// in expert mode, adopting entries and the dial-up settings.
class CPpg_Erweitert : public CPropertyPage {
public:
    enum : int {
        IDC_FILTER = 1000,
        IDC_DFU = 1001,
        IDC_POP = 1002,
        IDC_MERGING = 1004,
        IDC_EXPERT = 1083,
        IDC_EXPERT_GROUP = 1080,
        IDC_MERGING_LABEL = 1081,
        IDC_DFU_LABEL = 1082,
        IDC_POP_LABEL = 1213,
        IDC_LOGS = 1147,
    };
    static constexpr int kExpertControls[] = {IDC_EXPERT_GROUP, IDC_MERGING_LABEL, IDC_MERGING, IDC_DFU_LABEL,
                                              IDC_DFU};

    CPpg_Erweitert();
    void OnInitDialog() override;

    bool m_expertMode = false;

private:
    void OnExpertClicked();
    void ShowExpertControls(bool show);

    QCheckBox* m_expertBox;
};

// "Kosten": the sums of today, yesterday, this week and this month, their
// bills, a bill of any period and the free-minute accounts.
class CPpg_Kosten : public CPropertyPage {
public:
    enum : int {
        IDC_TODAY = 1009,
        IDC_YESTERDAY = 1010,
        IDC_WEEK = 1011,
        IDC_MONTH = 1012,
        IDC_SHOW_TODAY = 1002,
        IDC_SHOW_YESTERDAY = 1004,
        IDC_SHOW_WEEK = 1006,
        IDC_SHOW_MONTH = 1007,
        IDC_CUSTOM = 1000,
        IDC_BY_PROVIDER = 1018,
        IDC_FREE_TARIFS = 1015,
        IDC_FREE_SHOW = 1016,
    };
    static const char* const kReadError;

    CPpg_Kosten();
    ~CPpg_Kosten() override;
    void OnInitDialog() override;
    void OnSetActive() override;
    void UpdateSums();
    CDlgBenutzerdefiniert& CustomDialog() { return m_custom; }

    // The sum in cents as the page shows it: "1.23 EUR".
    static std::string FormatSum(double cents);
    // What to tell the user of a bill that could not be made.
    static std::string BillFailureText(const CRechnungsprotokoll& bill);

    bool m_sortByProvider = false;

private:
    void ShowBill(int period);
    void OnCustom();
    void OnFreeMinutes();
    void OnSortClicked();

    std::unique_ptr<CRechnungsprotokoll> m_billLog;
    CSettings* m_pSettings = nullptr;
    CDlgBenutzerdefiniert m_custom;
    QCheckBox* m_sortBox;
    QComboBox* m_freeTarifs;
};
