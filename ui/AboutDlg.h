#pragma once

#include <string>

#include <QDialog>

// The about box: logo, version and the date of the dialer program in use.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // currentDialer: the stored version date of the dialer program,
    // "yyyy-mm-dd ..." (empty when none is stored).
    explicit CAboutDlg(std::string currentDialer, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void OnInitDialog();

private:
    std::string m_currentDialer;
    bool m_initialised = false;
};
