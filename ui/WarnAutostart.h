#pragma once

#include <vector>

#include <QDialog>

#include "foundation/SettingsTypes.h"

class CSettings;
class QTreeWidget;

namespace protection {
class DialerProtection;
}

// The autostart warning: a modeless window on the desktop with its own copy
// of the new autostart entries. "Übernehmen" makes the present entries the
// known ones; "Abbrechen" leaves them new. Both keep a changed expert flag.
// It deletes itself once it is done.
class CWarnAutostart : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int { IDC_APPLY = 1, IDC_CANCEL = 2 };

    CWarnAutostart(QWidget* parent, const std::vector<CAutostartValues>& entries, CSettings& settings,
                   protection::DialerProtection& protection);

    QTreeWidget* List() const { return m_list; }
    int GetExpertMode() const { return m_expert; }
    // The window was opened for exactly these entries.
    bool Shows(const std::vector<CAutostartValues>& entries) const;

    void OnApply();
    void OnCancel();

    // Every way out: the expert flag goes back, the window goes away.
    void done(int result) override;

private:
    std::vector<CAutostartValues> m_entries;
    int m_expert = 0;
    CSettings& m_settings;
    protection::DialerProtection& m_protection;
    QTreeWidget* m_list = nullptr;
};
