#pragma once

#include <string>

#include <QDialog>

#include "platform/WinTypes.h"
#include "rasapi/RasApi.h"

class CSettings;

namespace protection {
class DialerProtection;
}

// The dialer warning: a modeless window on the desktop, so it shows while
// the main window is hidden in the tray. Mode 0: a connection dials a
// suspicious number (hung up already when the flag says so); mode 1: a new
// phone-book entry. It deletes itself when it closes; several can be open,
// each with its own copy of the data.
class CWarnDialer : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_LOGO = 1216,
        IDC_TEXT = 1201,
        IDC_ENTRY = 1194,
        IDC_NUMBER = 1195,
        IDC_IGNORE = 2,
        IDC_HANGUP = 1196,
        IDC_ALLOW_ONCE = 1198,
        IDC_ALLOW_ALWAYS = 1,
        IDC_DELETE_ENTRY = 1200,
    };
    static constexpr int kModeConnection = 0;
    static constexpr int kModeEntry = 1;

    // mainWindow receives WM_APP_NOTIFY 1241 after an allowing choice in mode 0.
    CWarnDialer(QWidget* parent, int mode, const std::string& entryName, const std::string& number,
                HRASCONN handle, bool hungUp, protection::DialerProtection& protection, CSettings& settings,
                platform::HWND mainWindow);

    int GetMode() const { return m_mode; }
    bool LineWasHungUp() const { return m_hungUp; }
    bool Shows(int mode, const std::string& entryName, const std::string& number) const
    {
        return m_mode == mode && m_entryName == entryName && m_number == number;
    }

    void OnIgnore();
    void OnHangUp();
    void OnAllowOnce();
    void OnAllowAlways();
    void OnDeleteEntry();
    void done(int result) override;

private:
    void OnInitDialog();
    void NotifyMainWindow();

    int m_mode;
    std::string m_entryName;
    std::string m_number;
    HRASCONN m_handle;
    bool m_hungUp;
    protection::DialerProtection& m_protection;
    CSettings& m_settings;
    platform::HWND m_mainWindow;
};
