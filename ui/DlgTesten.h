#pragma once

#include <QDialog>

class CActiveProvider;
class QCheckBox;

// The quick test's question: test the selected provider now? With a box
// that stops the question for the future.
class CDlgTesten : public QDialog {
public:
    static constexpr int kDialogId = 188;
    static constexpr int IDC_DONT_ASK = 1164;

    CDlgTesten(QWidget* parent, CActiveProvider* provider);
    // IDOK or IDCANCEL.
    int DoModal();
    void accept() override;

    // The box "diesen Dialog nicht mehr anzeigen", read after OK.
    int m_dontAskAgain = 0;

private:
    void OnInitDialog();

    CActiveProvider* m_pActiveProvider;
    QCheckBox* m_dontAsk;
};
