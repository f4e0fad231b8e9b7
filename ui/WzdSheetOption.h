#pragma once

#include <array>
#include <memory>
#include <string>

#include <QDialog>
#include <QIcon>

class CActiveProvider;
class CUT_RAS;
class CWzdPage;
class QPushButton;
class QStackedWidget;
class RasEntryOperations;

// The setup wizard: eight pages on one sheet, shown one at a time, with
// Back, Next, Finish, Cancel and Help. The pages choose where control goes
// (a page made active by index, or the page that follows); the sheet holds
// the dial string, the device and the free account and writes the settings
// and the program's own entry. Runs modally inside the dial controller's
// start-up check.
class CWzdSheetOption : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageCount = 8;
    enum PageIndex {
        kIntroPage = 0,
        kSearchPage = 1,
        kDevicePage = 2,
        kPrefixPage = 3,
        kNoModemPage = 4,
        kDownloadFailedPage = 5,
        kDownloadPage = 6,
        kManualPage = 7,
    };
    // The result of "Fertig stellen"; cancel gives IDCANCEL.
    static constexpr int kFinishCode = 12325;
    // Button ids, as the wizard's buttons have them.
    static constexpr int kButtonBack = 12323;
    static constexpr int kButtonNext = 12324;
    static constexpr int kButtonFinish = 12325;
    static constexpr int kButtonCancel = 2;
    static constexpr int kButtonHelp = 9;

    // Neither object is owned.
    CWzdSheetOption(QWidget* parent, CUT_RAS* ras, RasEntryOperations* rasEntry);
    ~CWzdSheetOption() override;

    // Hands the controller to the sheet and the pages and switches channel
    // bundling off; once, before the sheet runs.
    void SetActiveProvider(CActiveProvider* provider);
    int DoModal();

    void SetDevice(const std::string& name, const std::string& type);
    void SetDialString(const std::string& dialString);
    void GetSetup(std::string& dialString, std::string& deviceName, std::string& deviceType) const;
    void StoreSettings();

    void SetWizardButtons(int flags);
    void PressButton(int button);
    void SetActivePage(int index);
    void EnableCancel(bool enabled);
    int GetActiveIndex() const { return m_active; }
    CWzdPage* GetPage(int index) const;
    CWzdPage* GetActivePage() const { return GetPage(m_active); }
    QPushButton* Button(int id) const;

    CActiveProvider* GetActiveProvider() const { return m_pActiveProvider; }
    CUT_RAS* GetRas() const { return m_pRas; }
    RasEntryOperations* GetRasEntry() const { return m_pRasEntry; }
    const std::string& GetFreeNumber() const { return m_freeNumber; }
    const std::string& GetFreeUserName() const { return m_freeUserName; }
    const std::string& GetFreePassword() const { return m_freePassword; }
    bool HasIcon() const { return !m_icon.isNull(); }

    void reject() override;
    // The end of the program: cancels also while a step runs, when the
    // user's Cancel waits for it. Each page stops its dial and hangs up.
    void CancelAtEnd();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void OnBack();
    void OnNext();
    void OnFinish();
    void OnHelp();
    void FocusPage(CWzdPage* page);

    std::array<CWzdPage*, kPageCount> m_pages{};
    std::string m_dialString;
    std::string m_deviceName;
    std::string m_deviceType = "modem";
    RasEntryOperations* m_pRasEntry;
    CUT_RAS* m_pRas;
    std::string m_freeNumber;
    std::string m_freeUserName;
    std::string m_freePassword;
    CActiveProvider* m_pActiveProvider = nullptr;
    QIcon m_icon;

    QStackedWidget* m_stack;
    int m_active = -1;
    bool m_initialised = false;
};
