#pragma once

#include <string>

#include <QDialog>

class CTarifModul;
class ProviderDialogHost;
class QShowEvent;

// How much of the current free-minute period a tariff has used: used hours
// and minutes, the day of the month the period restarts and the calls made.
// OK replaces the tariff's record in the free-minute log.
class CDlgFreiminuten : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 3500;

    explicit CDlgFreiminuten(QWidget* parent = nullptr);

    // Stores the dial controller and takes its tariff module.
    void SetActiveProvider(ProviderDialogHost* provider);
    void SetTarifId(const std::string& id) { m_tarifId = id; }
    void SetTarifName(const std::string& name) { m_tarifName = name; }
    const std::string& GetTarifId() const { return m_tarifId; }
    const std::string& GetTarifName() const { return m_tarifName; }

    // Sets the three and runs the dialog: IDOK or IDCANCEL.
    int ShowForTarif(ProviderDialogHost* provider, const std::string& id, const std::string& name);
    // Runs the dialog modally: IDOK or IDCANCEL.
    int DoModal();

    // The values the edits held at the last OK.
    int GetUsedMinutes() const { return m_usedMinutes; }
    int GetUsedHours() const { return m_usedHours; }
    int GetResetDay() const { return m_resetDay; }
    int GetCalls() const { return m_calls; }

    // OK: checks the values, replaces the record and closes; stays open on a fault.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    bool ExchangeFromControls();
    void OnHelp();

    ProviderDialogHost* m_pActiveProvider = nullptr;
    CTarifModul* m_pTarifModul = nullptr;
    std::string m_tarifId;
    std::string m_tarifName;
    int m_usedMinutes = 0;
    int m_resetDay = 1;
    int m_calls = 0;
    int m_usedHours = 0;
};
