#pragma once

#include <string>
#include <vector>

#include "foundation/SettingsTypes.h"

class CSettings;
class QTreeWidget;
class QWidget;

// The autostart list that the autostart warning and the protection
// settings share: one row per entry (name with the location as icon and
// item data, command, "Typ"), the expert mode that shows the two deletion
// buttons, and the deletions themselves.
namespace autostartlist {

inline constexpr int kList = 1202;
inline constexpr int kExpertCheck = 1083;
inline constexpr int kDeleteFile = 1204;
inline constexpr int kDeleteValue = 1203;

QTreeWidget* CreateList(QWidget* dialog, CSettings& settings);
void AddRow(QTreeWidget* list, const CAutostartValues& entry);
int RowLocation(QTreeWidget* list);  // of the selected row; -1 when none

// A click on a row: a file can be deleted for the start-up folders, a
// registry value for the Run keys.
void OnRowClicked(QWidget* dialog, QTreeWidget* list);
// The expert check box changed: off hides both buttons; on asks first and
// clears the box on No. Answers the expert flag.
int OnExpertChanged(QWidget* dialog, CSettings& settings);
void ShowExpertButtons(QWidget* dialog, bool show);

// Deletes the file of the selected row's command and the row. ask: the
// settings dialog asks first and reports a failure; the warning does neither.
void DeleteSelectedFile(QWidget* dialog, QTreeWidget* list, bool ask);
// Deletes the selected row's registry value and the row; ask as above
// (a failure is reported in both).
void DeleteSelectedValue(QWidget* dialog, QTreeWidget* list, bool ask);

}  // namespace autostartlist
