#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "foundation/SettingsTypes.h"
#include "protection/RasEntryScan.h"

class CSettings;
class CUT_RAS;
class QComboBox;
class QMenu;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The dialer-protection settings (dialog 203): the protection switch, the
// level of each watch, and the four lists the watches consult: potential
// dialer prefixes, allowed connections, allowed numbers and the present
// autostart entries. Nothing reaches the settings before OK; deleting an
// entry, a file or a registry value happens at once.
class CDialerProtectionSettings : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_TREE = 1184,
        IDC_PROTECTION = 1192,
        IDC_CONNECTION_WATCH = 1193,
        IDC_ENTRY_WATCH = 1196,
        IDC_AUTOSTART_WATCH = 1198,
        IDC_PREFIXES = 1190,
        IDC_PREFIX_ADD = 1097,
        IDC_PREFIX_EDIT = 1068,
        IDC_PREFIX_REMOVE = 1199,
        IDC_CONNECTIONS = 1187,
        IDC_CONNECTION_DELETE = 1200,
        IDC_NUMBERS = 1188,
        IDC_NUMBER_ADD = 1096,
        IDC_NUMBER_EDIT = 1067,
        IDC_NUMBER_REMOVE = 1189,
        IDC_HELP = 9,
    };
    static constexpr int kAllowCommand = 10000;
    static constexpr int kForbidCommand = 10001;

    // ras: the dial controller's dialing object (one of the dialog's own
    // without it); own: the program's own entries, which are not listed;
    // known: the main window's autostart entries (replaced by a fresh scan).
    CDialerProtectionSettings(QWidget* parent, CUT_RAS* ras, CSettings* settings,
                              const std::vector<CAutostartValues>& known,
                              const protection::OwnEntries& own = {});
    ~CDialerProtectionSettings() override;

    QTreeWidget* Tree() const { return m_tree; }
    QTreeWidget* PrefixList() const { return m_prefixes; }
    QTreeWidget* ConnectionList() const { return m_connections; }
    QTreeWidget* NumberList() const { return m_numbers; }
    QTreeWidget* AutostartList() const { return m_autostarts; }
    QComboBox* Combo(int controlId) const;
    QMenu* ConnectionMenu() const { return m_menu; }
    // The panel shown, 1 to 5.
    int CurrentPanel() const;
    void ShowPanel(int panel);

    void OnAddPrefix();
    void OnEditPrefix();
    void OnRemovePrefix();
    void OnAddNumber();
    void OnEditNumber();
    void OnRemoveNumber();
    void OnAllowConnection(bool allow);
    void OnDeleteConnection();
    void OnHelp();
    void accept() override;

private:
    void OnInitDialog();
    QWidget* BuildGeneralPanel();
    QWidget* BuildPrefixPanel();
    QWidget* BuildConnectionPanel();
    QWidget* BuildNumberPanel();
    QWidget* BuildAutostartPanel();
    void FillConnectionList();
    void UpdateTreeItems();
    void ApplyProtectionSwitch();
    QTreeWidgetItem* TreeItem(int panel) const;
    QTreeWidgetItem* InsertTreeItem(int panel, int after);
    void SetRow(QTreeWidget* list, QTreeWidgetItem* row, const std::string& first, const std::string& second,
                int icon, int data);
    CUT_RAS& Ras();

    CUT_RAS* m_ras;
    CUT_RAS* m_ownRas = nullptr;
    CSettings* m_settings;
    protection::OwnEntries m_own;
    std::vector<CAutostartValues> m_autostartEntries;
    int m_protection = 0;
    int m_expert = 0;
    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_panels = nullptr;
    QTreeWidget* m_prefixes = nullptr;
    QTreeWidget* m_connections = nullptr;
    QTreeWidget* m_numbers = nullptr;
    QTreeWidget* m_autostarts = nullptr;
    QMenu* m_menu = nullptr;
};
