#pragma once

#include <string>

#include <QFont>
#include <QWidget>

#include "connection/DeviceCheckPage.h"

class CActiveProvider;
class CSettings;
class CWzdSheetOption;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Whether a check dial that did not start is tried again after a pause: the
// codes the dialing library's check hands back unchanged (CUT_RAS::CheckError).
bool IsRetryableCheckError(unsigned result);

// One page of the setup wizard. Its controls carry their dialog control
// ids; the checks and dials it starts talk to it by window messages and
// timers (DeviceCheckPage). The sheet calls the handlers below: the
// initialisation once, when the page is first shown, the activation on
// every visit.
class CWzdPage : public QWidget, public DeviceCheckPage {
    Q_OBJECT
public:
    // Where Next and Back lead: the page after (before) this one in index
    // order, or nowhere (the page stays, or it chose a page itself).
    static constexpr int kFollowing = 0;
    static constexpr int kStay = -1;

    // Wizard button flags.
    static constexpr int kBack = 1;
    static constexpr int kNext = 2;
    static constexpr int kFinish = 4;
    static constexpr int kDisabledFinish = 8;

    // Control ids every page shares.
    static constexpr int kLogo = 1220;
    static constexpr int kManualButton = 1235;
    static constexpr int kStatusLine = 1222;

    CWzdPage(CWzdSheetOption* sheet, int dialogId);
    ~CWzdPage() override = default;

    virtual void OnInitDialog() {}
    // False keeps the page from becoming active.
    virtual bool OnSetActive() { return true; }
    virtual int OnWizardNext() { return kFollowing; }
    virtual int OnWizardBack() { return kFollowing; }
    // True ends the wizard as finished.
    virtual bool OnWizardFinish() { return true; }
    virtual void OnCancel() {}

    void SetSettings(CSettings* settings) { m_pSettings = settings; }
    void SetActiveProvider(CActiveProvider* provider) { m_pActiveProvider = provider; }
    CSettings* GetSettings() const { return m_pSettings; }

    bool IsInitialised() const { return m_initialised; }
    void MarkInitialised() { m_initialised = true; }
    int GetDialogId() const { return m_dialogId; }

    // DeviceCheckPage
    void SetStatusLine(const std::string& text) override { SetText(kStatusLine, text); }
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    QWidget* Control(int id) const;
    std::string GetText(int id) const;

protected:
    // Timers arrive here, one-shot: the timer is killed before the call.
    virtual void OnTimer(platform::UINT_PTR) {}

    void SetText(int id, const std::string& text);
    void SetTextId(int id, int stringId);
    std::string String(int stringId) const;
    // The text of the string with its "%s" filled in.
    std::string Format(int stringId, const std::string& value) const;
    void ShowControl(int id, bool show);
    void EnableControl(int id, bool enable);

    void SetWizardButtons(int flags);
    void PressNext();
    void SetActivePage(int index);
    void SetCancelEnabled(bool enabled);
    // A device proven by a check dial: stored with its dial string, then on
    // to the download over the free connection that is still up.
    void StoreDeviceAndDownload(const std::string& name, const std::string& type, const std::string& dialString);

    // The logo at control 1220 and the texts of the page's section.
    void PlaceLogo();
    void Localize(const std::string& section);

    // Helpers that build the page.
    QLabel* AddText(int id, const QString& text = {}, bool bold = false);
    QPushButton* AddButton(int id, const QString& text);  // left-aligned, never the default
    QVBoxLayout* Layout() const { return m_layout; }

    CWzdSheetOption* m_pSheet;
    CSettings* m_pSettings = nullptr;
    CActiveProvider* m_pActiveProvider = nullptr;
    bool m_cancelEnabled = true;
    QFont m_normalFont;
    QFont m_boldFont;

private:
    int m_dialogId;
    bool m_initialised = false;
    QVBoxLayout* m_layout;
};
