#pragma once

#include <memory>
#include <string>

#include <QDialog>
#include <QWidget>

class CActiveProvider;
class CPsh_Sheet;
class CSettings;
class CTarifModul;
class OptionsSheetHost;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QTabWidget;
class SheetPageArea;

// A page of the options sheet: its window is initialised the first time it
// is shown during an opening and told at every activation.
class CPropertyPage : public QWidget {
public:
    CPropertyPage(const char* tabTitle, int dialogId) : m_tabTitle(tabTitle), m_dialogId(dialogId) {}
    const char* TabTitle() const { return m_tabTitle; }
    int DialogId() const { return m_dialogId; }
    CPsh_Sheet* Sheet() const { return m_sheet; }
    void SetSheet(CPsh_Sheet* sheet) { m_sheet = sheet; }

    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    virtual void OnOK() {}

protected:
    // Every child with a control id gets the string-table text of that number.
    void CreateToolTips();

private:
    const char* m_tabTitle;
    int m_dialogId;
    CPsh_Sheet* m_sheet = nullptr;
};

// The provider speed test's page: whether the test runs, how often, and
// whether the quick test asks first. The sheet reads and writes its values.
class CDlgProvidercheck : public CPropertyPage {
public:
    static constexpr int IDC_ACTIVE = 1134;
    static constexpr int IDC_INTERVAL = 1141;
    static constexpr int IDC_QUICKTEST_INFO = 1165;
    static constexpr int IDC_SHOW = 1155;

    CDlgProvidercheck();
    void OnInitDialog() override;
    void OnOK() override;

    bool m_active = false;
    int m_interval = 0;
    bool m_showQuickTestInfo = true;

private:
    // A new ranking window of the main window, without a measurement.
    void OnShow();

    QCheckBox* m_activeBox;
    QComboBox* m_intervalBox;
    QCheckBox* m_quickTestBox;
    QPushButton* m_showButton;
};

class CPpg_Optionen;
class CPpg_Erweitert;
class CPpg_Kosten;

// The options: four pages in one sheet that the main window keeps for its
// whole life and opens modally on a chosen page.
class CPsh_Sheet : public QDialog {
public:
    static constexpr int kHelpContexts[] = {2000, 2100, 2200, 2300};

    CPsh_Sheet(const std::string& caption, QWidget* parent, int selectPage);
    ~CPsh_Sheet() override;

    void SetActiveProvider(CActiveProvider* provider) { m_pActiveProvider = provider; }
    CActiveProvider* GetActiveProvider() const { return m_pActiveProvider; }
    void SetTarifModul(CTarifModul* modul) { m_pTarifModul = modul; }
    CTarifModul* GetTarifModul() const { return m_pTarifModul; }
    void SetSettings(CSettings* settings);
    CSettings* GetSettings() const { return m_pSettings; }
    void SetHost(OptionsSheetHost* host) { m_host = host; }
    OptionsSheetHost* GetHost() const { return m_host; }
    void SetStartPage(int page);
    int GetStartPage() const { return m_startPage; }
    const std::string& GetLastDeviceType() const { return m_lastDeviceType; }

    // IDOK or IDCANCEL.
    int DoModal();
    void StoreSettings();
    void CheckChannelBundlingTip();
    void OnHelp();

    CPpg_Optionen& OptionsPage() { return *m_optionen; }
    CPpg_Erweitert& AdvancedPage() { return *m_erweitert; }
    CDlgProvidercheck& ProviderCheckPage() { return *m_providerCheck; }
    CPpg_Kosten& CostsPage() { return *m_kosten; }
    QTabWidget* Tabs() const { return m_tabs; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void Activate(int index);
    CPropertyPage* Page(int index) const;
    // Keeps the sheet, frame and button row, within its screen's free area:
    // where the pages do not fit they scroll.
    void FitToScreen();

    std::unique_ptr<CPpg_Optionen> m_optionen;
    std::unique_ptr<CPpg_Erweitert> m_erweitert;
    std::unique_ptr<CDlgProvidercheck> m_providerCheck;
    std::unique_ptr<CPpg_Kosten> m_kosten;
    QTabWidget* m_tabs = nullptr;
    SheetPageArea* m_pageArea = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
    bool m_initialised[4] = {};
    int m_startPage = 1;
    CActiveProvider* m_pActiveProvider = nullptr;
    CTarifModul* m_pTarifModul = nullptr;
    CSettings* m_pSettings = nullptr;
    OptionsSheetHost* m_host = nullptr;
    std::string m_lastDeviceType;
};

// The small modem dialog of the setup wizard: device and dial string.
class Options : public QDialog {
public:
    static constexpr int IDC_DEVICE = 5536;
    static constexpr int IDC_DIALSTRING = 1226;

    Options(QWidget* parent, CActiveProvider* provider, const std::string& deviceName, const std::string& dialString);
    void GetSetup(std::string& deviceName, std::string& deviceType, std::string& dialString) const;
    int DoModal();
    void accept() override;

private:
    void OnInitDialog();
    void OnSelect(int index);

    CActiveProvider* m_pActiveProvider;
    std::string m_deviceName;
    std::string m_deviceType;
    std::string m_dialString;
    QComboBox* m_devices;
};
