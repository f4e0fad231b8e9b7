#pragma once

#include <cstdint>
#include <memory>

#include <QDialog>

#include "platform/MessageTarget.h"

class CTarifUpdate;
class QLabel;
class QProgressBar;
class QShowEvent;
class ServingProgressBar;

// The modal window in which one tariff-file download runs: a second after it
// appears it downloads "tarif.sic", has the tariff engine validate it, puts
// it in place of "tarif.dat" and reports. Ends with 1 when the file was
// installed, 2 when not, and 100 + the code of a transfer error.
// The provider speed test runs it in test mode and reads the results.
class CDlgDownload : public QDialog, public platform::MessageTarget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 5519;
    static constexpr int kInfo1 = 1053;
    static constexpr int kInfo2 = 5538;
    static constexpr int kProgress = 1206;
    static constexpr platform::UINT_PTR kStartTimer = 5;
    static constexpr platform::UINT kStartDelayMs = 1000;

    explicit CDlgDownload(QWidget* parent);
    ~CDlgDownload() override;

    // Not owned; outlives the dialog.
    void SetTarifUpdate(CTarifUpdate* update) { m_pTarifUpdate = update; }
    int DoModal();

    uint8_t m_testMode = 0;

    // Results of a good download, for the speed test.
    bool GetSuccess() const { return m_success != 0; }
    uint64_t GetFileSize() const { return (static_cast<uint64_t>(m_sizeHigh) << 32) | m_sizeLow; }
    double GetDurationMs() const { return m_durationMs; }

    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    // Refused while the transfer runs, unless the program is ending: the
    // window serves its events then, and an Escape would only hide it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnTimer();
    // The download and its checks; the result code.
    int RunDownload();
    void SetInfo(const QString& first, const QString& second);
    void Box(const std::string& text, const std::string& caption, uint32_t flags);

    CTarifUpdate* m_pTarifUpdate = nullptr;
    QLabel* m_info1;
    QLabel* m_info2;
    QProgressBar* m_progress;
    std::unique_ptr<ServingProgressBar> m_bar;
    bool m_initialised = false;
    bool m_transferring = false;
    uint8_t m_success = 0;
    uint32_t m_sizeLow = 0;
    uint32_t m_sizeHigh = 0;
    double m_durationMs = 0;
};
