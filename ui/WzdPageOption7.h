#pragma once

#include <string>

#include "ui/WzdPage.h"

class CUT_RAS;
class QProgressBar;

// The download of the message file and the tariff file over the free
// connection the check dial left up; hangs that connection up afterwards,
// or when the user leaves the page.
class CWzdPageOption7 : public CWzdPage {
    Q_OBJECT
public:
    static constexpr int kProgressBar = 1206;
    static constexpr int kProgressText = 1208;
    static constexpr int kRetryDownloadButton = 1229;
    static constexpr int kSearchAgainButton = 1227;
    static constexpr platform::UINT_PTR TIMER_DOWNLOAD = 1;

    CWzdPageOption7(CWzdSheetOption* sheet, CUT_RAS* ras);
    ~CWzdPageOption7() override;

    void OnInitDialog() override;
    bool OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool OnWizardFinish() override;
    void OnCancel() override;

    // True when the tariff file was installed.
    bool DownloadTariffData();
    void HangUp();
    void OnRetryDownload();

protected:
    void OnTimer(platform::UINT_PTR id) override;

private:
    CUT_RAS* m_pRas;
    std::string m_installDate;
    QProgressBar* m_progress;
    // Set while the free connection may still be up.
    bool m_lineMayBeUp = false;
};
