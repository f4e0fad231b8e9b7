#pragma once

#include <memory>

#include <QDialog>

#include "platform/MessageTarget.h"

class CActiveProvider;
class CRasDialHelper;
class CSettings;
class CUT_RAS;
class QLabel;
class QProgressBar;
class RasEntryOperations;

// The offer to fetch stale tariff data over the maker's free dial-in
// account: dials it, downloads and installs the tariff file, hangs up.
// The free connection never outlives the dialog.
class FreeTariffUpdateDlg : public QDialog, public platform::MessageTarget {
public:
    enum : int { IDC_OFFER = 1239, IDC_STATUS = 1222, IDC_PROGRESS = 1206 };

    FreeTariffUpdateDlg(QWidget* parent, CSettings* settings, CActiveProvider* provider);
    ~FreeTariffUpdateDlg() override;
    int DoModal();

    void OnYes();
    void StartDial();
    // -1 failed, 0 going on, 1 connected.
    int OnRasState(platform::WPARAM value);
    void OnRasMessage(platform::WPARAM value);
    void OnDialFailed();
    void DownloadTariff();

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;
    // Refused while the transfer runs, unless the program is ending.
    void reject() override;

private:
    void OnInitDialog();
    void SetStatus(const std::string& text);

    CSettings* m_pSettings;
    CActiveProvider* m_pActiveProvider;
    RasEntryOperations* m_pRasEntry = nullptr;
    CUT_RAS* m_pRas = nullptr;
    std::unique_ptr<CRasDialHelper> m_helper;
    QProgressBar* m_progress;
    QLabel* m_status;
    bool m_transferring = false;
    // "Ja" was pressed: its dial runs, or its retries are asked for.
    bool m_accepted = false;
};
