#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "foundation/Settings.h"

class CTarifModul;
class QListWidget;

// Which providers the ranked list shows: six properties of the tariffs and
// single providers hidden or shown. Every change is stored at once, so the
// two lists show its effect; Cancel stores back what was there at opening.
class CDlgFilter : public QDialog {
public:
    static constexpr int kHelpContext = 3400;
    enum : int { IDC_PULSE1 = 1018, IDC_PULSE60 = 1026, IDC_WITH_REG = 1027, IDC_WITHOUT_REG = 1028,
                 IDC_NO_DIALIN = 1029, IDC_NO_BASIC = 1030, IDC_SHOWN = 1033, IDC_HIDDEN = 1034, IDC_HIDE = 1000,
                 IDC_SHOW = 1001, IDC_HELP = 1002, IDC_RESET = 1133 };

    // parent: a page of the options sheet, whose tariff module it shows.
    explicit CDlgFilter(QWidget* parent);
    // The tariff module, when the parent is no page of the options sheet.
    void SetTarifModul(CTarifModul* modul) { m_pTarifModul = modul; }
    int DoModal();

    void OnHide();
    void OnShow();
    void OnReset();
    void accept() override;
    void reject() override;

    // Takes the id out of a "<"-joined list; false when it was not listed.
    static bool RemoveId(std::string& list, const std::string& id);
    static void AppendId(std::string& list, const std::string& id);

private:
    void OnInitDialog();
    void OnFlagClicked();
    void RefillLists();

    CSettings m_settings;
    TarifFilter m_savedFilter, m_filter;
    std::string m_savedHidden, m_hidden;  // "FilterProvider"
    std::string m_savedShown, m_shown;    // "NotInFilterProvider"
    CTarifModul* m_pTarifModul = nullptr;
    QListWidget* m_shownList;
    QListWidget* m_hiddenList;
};
