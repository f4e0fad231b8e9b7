#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "platform/MessageTarget.h"
#include "tariff/Zuordnung.h"

class CSettings;
class CTarif;
class CTarifModul;
class QListWidget;

// The expert mode's dial-up settings: the program's own entry and the
// providers' entries in the system's entry editor, creating and deleting a
// provider's entry, and the redial attempts. A window with a handle of its
// own: the system's entry editor opens over it as its owner.
class CDlgDFU : public QDialog, public platform::MessageTarget {
public:
    static constexpr int kHelpContext = 3200;
    enum : int { IDC_STANDARD_NAME = 1056, IDC_STANDARD_EDIT = 1043, IDC_PROVIDERS = 1039, IDC_ENTRIES = 1040,
                 IDC_SELECTED = 1010, IDC_EDIT = 1044, IDC_DELETE = 1100, IDC_REDIALS = 1011, IDC_PAUSE = 1012,
                 IDC_REDIALS_SPIN = 1078, IDC_PAUSE_SPIN = 1077, IDC_HELP = 1119 };

    explicit CDlgDFU(QWidget* parent);
    void SetTarifModul(CTarifModul* modul);
    void SetSettings(CSettings* settings) { m_pSettings = settings; }
    int DoModal();
    platform::LRESULT WindowProc(platform::UINT, platform::WPARAM, platform::LPARAM) override { return 0; }

    void OnEdit();
    void OnDelete();
    void OnEditStandard();
    void FillProviderList();
    void FillEntryList();

private:
    void OnInitDialog();
    void OnProviderSelected();
    void OnEntrySelected();
    void OpenEntryEditor(const std::string& entryName);
    void OnRedialsChanged();
    void OnPauseChanged();

    CTarifModul* m_pTarifModul = nullptr;
    std::vector<CTarif*> m_byName;
    CZuordnung m_assignments;
    CSettings* m_pSettings = nullptr;
    CTarif* m_selected = nullptr;
    bool m_initialising = false;
    QListWidget* m_providers;
    QListWidget* m_entries;
};

// The entry's number as the protection compares it: area code, then number.
class CUT_RAS;
std::string ReadEntryNumber(CUT_RAS* ras, const std::string& entryName);
