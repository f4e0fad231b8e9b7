#pragma once

#include <QDialog>

class CActiveProvider;
class CSettings;

// Asks which speed to surf with on an ISDN card: both channels at once
// ("Schnell", double the charges) or one ("Normal").
class ChannelBundlingTipDlg : public QDialog {
public:
    static constexpr int kHelpContext = 1000;
    enum : int { IDC_FAST = 1237, IDC_NORMAL = 1238, IDC_KEEP = 1240, IDC_IMPORTANT = 1239, IDC_LOGO = 1241,
                 IDC_LINK = 1244 };

    ChannelBundlingTipDlg(QWidget* parent, CActiveProvider* provider, CSettings* settings);
    int DoModal();
    void ApplySpeed(bool fast);

protected:
    // Enter and Escape end the dialog without storing a choice.
    void keyPressEvent(QKeyEvent* event) override;
    // Enter on a focused speed button as well: a button would take it as
    // its click, and "Schnell" has the focus when the dialog opens.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();

    CActiveProvider* m_pActiveProvider;
    CSettings* m_pSettings;
};
