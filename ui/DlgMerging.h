#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

class CActiveProvider;
class CSettings;
class CTarif;
class OptionsSheetHost;
class QComboBox;
class QTreeWidget;

// A phone-book entry found on the system.
struct DUNEntry {
    std::string name;
    std::string number;  // area code, then number
    std::string userName;
};

// Adopting entries made by hand or by other programs: a provider of the
// tariff list is assigned to each, so its tariff applies when it is used.
class CDlgMergingBase : public QDialog {
public:
    static constexpr int kHelpContext = 3600;
    enum : int { IDC_UNASSIGNED = 1105, IDC_ASSIGNED = 1102, IDC_ASSIGN = 1096, IDC_UNASSIGN = 1097, IDC_HELP = 9 };

    explicit CDlgMergingBase(QWidget* parent);
    ~CDlgMergingBase() override;
    static void SetActiveProvider(CActiveProvider* provider) { s_pActiveProvider = provider; }
    static CActiveProvider* GetActiveProvider() { return s_pActiveProvider; }
    static void SetHost(OptionsSheetHost* host) { s_host = host; }
    void SetAutoAssign(int flag) { m_autoAssign = flag; }
    int DoModal();

    void EnumerateEntries();
    void FillUnassignedList();
    void FillAssignedList();
    void OnAssign();
    void OnUnassign();
    void accept() override;
    QTreeWidget* AssignedList() const { return m_assigned; }
    QTreeWidget* UnassignedList() const { return m_unassigned; }

    // Tests choose the provider for an entry in place of the small dialog:
    // given the entry's number, the tariff or null for Cancel.
    using Chooser = std::function<CTarif*(const std::string& number)>;
    static void SetChooserForTest(Chooser chooser);

private:
    void OnInitDialog();
    void Undo(CTarif* tarif);

    static CActiveProvider* s_pActiveProvider;
    static OptionsSheetHost* s_host;
    std::vector<std::unique_ptr<DUNEntry>> m_entries;
    int m_autoAssign = 0;
    QTreeWidget* m_unassigned;
    QTreeWidget* m_assigned;
};

// The provider for one entry: the tariff whose number the entry dials is
// offered first.
class CDlgMergingSingle : public QDialog {
public:
    static constexpr int kHelpContext = 3700;
    enum : int { IDC_TARIFS = 1104, IDC_NUMBER = 1106, IDC_PRICE = 1107, IDC_REGISTRATION = 1108, IDC_FREE = 1118,
                 IDC_HELP = 1000 };

    explicit CDlgMergingSingle(CDlgMergingBase* parent);
    void SetSettings(CSettings* settings) { m_pSettings = settings; }
    void SetNumber(const std::string& number) { m_number = number; }
    CTarif* GetTarif() const { return m_tarif; }
    int DoModal();
    void accept() override;

private:
    void OnInitDialog();
    void OnSelect(int index);

    CDlgMergingBase* m_owner;
    std::string m_number;
    CTarif* m_tarif = nullptr;
    CSettings* m_pSettings = nullptr;
    QComboBox* m_tarifs;
};
