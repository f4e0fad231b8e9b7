#pragma once

#include <memory>
#include <string>

#include <QDialog>

class CRechnungsprotokoll;
class CSettings;
class CTarifModul;
class QComboBox;

// Saves the cost log and the free-minute log to a folder, merges them back
// from one, or empties the cost log.
class CDlgProtokoll : public QDialog {
public:
    static constexpr int kHelpContext = 3900;
    enum : int { IDC_BILL = 1143, IDC_FREE = 1144, IDC_ACTION = 1015, IDC_CLOSE = 1142, IDC_HELP = 1006 };

    explicit CDlgProtokoll(QWidget* parent = nullptr);
    ~CDlgProtokoll() override;
    void SetSettings(CSettings* settings);
    void SetTarifModul(CTarifModul* modul) { m_pTarifModul = modul; }
    int DoModal();

    bool ExportLogs();
    bool ImportLogs();
    bool DeleteBillLog();
    std::string ChooseFolder(bool forExport);
    void OnFreeMinutesClicked();
    void OnActionChanged();
    void accept() override;

    bool m_exportFreeMinutes = false;
    bool m_exportBill = false;

private:
    void OnInitDialog();
    void ReadControls();
    std::string LocalLogPath() const;
    bool ReadLocalLog(std::string& bytes) const;
    // Merges the source log into the local one; the text that tells why it
    // could not, empty when it did.
    std::string MergeBillLog(const std::string& source, const std::string& sourcePath);

    std::unique_ptr<CRechnungsprotokoll> m_billLog;
    CSettings* m_pSettings = nullptr;
    CTarifModul* m_pTarifModul = nullptr;
    QComboBox* m_actions;
};
