#pragma once

#include <string>

#include <QDialog>

class CSettings;

// The bill of a period the user types in: start and end as date and time.
class CDlgBenutzerdefiniert : public QDialog {
public:
    static constexpr int kHelpContext = 3300;
    enum : int { IDC_FROM_DATE = 1009, IDC_FROM_TIME = 1116, IDC_TO_DATE = 1021, IDC_TO_TIME = 1117, IDC_SHOW = 1000,
                 IDC_HELP = 1001 };

    explicit CDlgBenutzerdefiniert(QWidget* parent = nullptr);
    void SetSortByProvider(int flag) { m_sortByProvider = flag; }
    void SetSettings(CSettings* settings) { m_pSettings = settings; }
    // Where the options sheet's settings come from when the dialog's owner is not the sheet.
    int DoModal();
    void OnShow();

    std::string m_fromDate, m_fromTime, m_toDate, m_toTime;

private:
    void OnInitDialog();
    void OnHelp();

    int m_sortByProvider = 0;
    CSettings* m_pSettings = nullptr;
};

// The input checks: "d.m.yy" to "dd.mm.yyyy", and "hh:mm".
bool ParseBillDate(const std::string& text, int& day, int& month, int& year);
bool ParseBillTime(const std::string& text, int& hour, int& minute);
