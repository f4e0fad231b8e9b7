#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "platform/OleDateTime.h"

class CActiveProvider;
class CProviderCheckData;
class CSettings;
class CTarifModul;
class QLabel;
class QPushButton;
class QTreeWidget;

// The provider test's ranking: every provider measured so far, fastest
// first, in a modeless window that the main window keeps. It opens at once
// when it is made; OK tells the parent (WM_PROVIDERTEST_CLOSED), which
// deletes it.
class CDlgAusgabeProviderTest : public QDialog {
public:
    static constexpr int kDialogId = 184;
    static constexpr int kHelpContext = 3100;
    static constexpr unsigned kClosedMessage = 0x405;
    enum ControlId : int {
        IDC_HEADING = 1150,
        IDC_LIST = 1151,
        IDC_LEGEND = 1152,
        IDC_HELP = 1148,
    };
    // The window is never smaller; also its size when none is stored.
    static constexpr int kMinWidth = 407;
    static constexpr int kMinHeight = 350;

    // providerId and speed: a fresh measurement to record, or empty. With
    // an id but no speed the provider is only shown; with neither, the
    // provider of the line that is up, else the fastest one.
    CDlgAusgabeProviderTest(CActiveProvider* provider, const std::string& providerId, const std::string& speed,
                            QWidget* parent, int flag = 0);

    const std::string& GetHighlightedId() const { return m_highlight; }
    // OK was pressed (or the window closed): the parent may delete it.
    bool IsClosed() const { return m_closed; }
    QTreeWidget* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnInitDialog();
    void PlaceWindow();
    void FillList(const std::vector<CProviderCheckData>& records);
    void LayoutControls();
    void OnOK();
    void OnHelp();

    CActiveProvider* m_pActiveProvider;
    // Told when the window closes.
    QPointer<QWidget> m_owner;
    CSettings* m_pSettings = nullptr;
    CTarifModul* m_pTarifModul = nullptr;
    std::string m_highlight;
    COleDateTime m_now;
    QLabel* m_heading;
    QTreeWidget* m_list;
    QLabel* m_legend;
    QPushButton* m_ok;
    QPushButton* m_help;
    bool m_closed = false;
};
