#pragma once

#include <QDialog>

class CSettings;

// The about box: logo, version and the date of the dialer program in use.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // settings (not owned; may be null) gives the program date.
    explicit CAboutDlg(CSettings* settings, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void OnInitDialog();

private:
    CSettings* m_settings;
    bool m_initialised = false;
};
