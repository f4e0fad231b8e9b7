/*
 * Fills a three-column tree with autostart entries and deletes what the current row stands for.
 * AddRow() stores the location number in the row, and the button states and the registry deletion
 * read it back through RowLocation(). Locations 0 to 5 are handled as registry values, 6 and 7 as
 * files. No state is held here besides the widgets, so the deletions work from the texts shown in
 * the row.
 */
#include "ui/AutostartList.h"

#include <filesystem>
#include <system_error>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>

#include "foundation/RegistryDeprecated.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "protection/AutostartPlaces.h"

namespace autostartlist {

namespace {

constexpr int kExpertQuestion = 5125;
constexpr int kProgramTitle = 138;
// The list's column titles.
constexpr int kEntryColumn = 5648;
constexpr int kCommandColumn = 5649;
constexpr int kTypeColumn = 5650;
// Qt leaves the roles from UserRole upwards to the application, so the location number does not
// collide with the row's text or icon.
constexpr int kLocationRole = Qt::UserRole;

QIcon LocationIcon(int location)
{
    QStyle* style = QApplication::style();
    return style->standardIcon(location >= 6 ? QStyle::SP_FileIcon : QStyle::SP_DriveHDIcon);
}

void Enable(QWidget* dialog, int controlId, bool enable)
{
    // A dialog that lacks the control is passed over silently.
    if (QWidget* control = FindControl(dialog, controlId))
        control->setEnabled(enable);
}

}  // namespace

QTreeWidget* CreateList(QWidget* dialog, CSettings& settings)
{
    KelpoStrings& strings = settings.GetStrings();
    auto column = [&](int id) { return QString::fromStdString(strings.GetString(id)); };
    auto* list = new QTreeWidget(dialog);
    SetControlId(list, kList);
    list->setRootIsDecorated(false);
    list->setColumnCount(3);
    list->setHeaderLabels({column(kEntryColumn), column(kCommandColumn), column(kTypeColumn)});
    list->header()->resizeSection(0, 180);
    list->header()->resizeSection(1, 250);
    list->header()->resizeSection(2, 250);
    // The dialog is the context object of the connection, so the lambda is no longer called once
    // the dialog is destroyed.
    QObject::connect(list, &QTreeWidget::itemClicked, dialog, [dialog, list] { OnRowClicked(dialog, list); });
    // The deletions act on the current row: a row reached by the keyboard
    // sets the buttons as a click does, so a registry row never offers to
    // delete its program's file.
    QObject::connect(list, &QTreeWidget::currentItemChanged, dialog, [dialog, list] { OnRowClicked(dialog, list); });
    return list;
}

void AddRow(QTreeWidget* list, const CAutostartValues& entry)
{
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, QString::fromStdString(entry.GetName()));
    row->setIcon(0, LocationIcon(entry.GetLocation()));
    row->setData(0, kLocationRole, entry.GetLocation());
    row->setText(1, QString::fromStdString(entry.GetCommand()));
    row->setText(2, QString::fromStdString(protection::AutostartTypeText(entry.GetLocation())));
}

int RowLocation(QTreeWidget* list)
{
    QTreeWidgetItem* row = list->currentItem();
    return row ? row->data(0, kLocationRole).toInt() : -1;
}

void OnRowClicked(QWidget* dialog, QTreeWidget* list)
{
    const int location = RowLocation(list);
    // The current row can also change to none, for example when the last row is deleted. The
    // buttons then keep their state, and the deletions return early because there is no current
    // row.
    if (location < 0)
        return;
    // Exactly one of the two buttons ends up enabled: location 6 enables the file button and
    // disables the value button, location 3 does the reverse.
    const bool file = location == 6 || location == 7;
    Enable(dialog, kDeleteFile, file);
    Enable(dialog, kDeleteValue, !file);
}

void ShowExpertButtons(QWidget* dialog, bool show)
{
    for (int id : {kDeleteFile, kDeleteValue})
        if (QWidget* button = FindControl(dialog, id))
            button->setVisible(show);
}

int OnExpertChanged(QWidget* dialog, CSettings& settings)
{
    auto* check = qobject_cast<QCheckBox*>(FindControl(dialog, kExpertCheck));
    if (!check)
        return 0;
    if (!check->isChecked()) {
        ShowExpertButtons(dialog, false);
        return 0;
    }
    KelpoStrings& strings = settings.GetStrings();
    if (platform::MessageBox(dialog, strings.GetString(kExpertQuestion), strings.GetString(kProgramTitle),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
        ShowExpertButtons(dialog, true);
        return 1;
    }
    // Clearing the box would emit its change signals again. With them blocked, the No answer
    // cannot lead back into the code that handles a change.
    const QSignalBlocker quiet(check);
    check->setChecked(false);
    return 0;
}

void DeleteSelectedFile(QWidget* dialog, QTreeWidget* list, bool ask)
{
    QTreeWidgetItem* row = list->currentItem();
    if (!row)
        return;
    // The file is derived from the command column, so that column has to hold the entry's command
    // unaltered.
    const std::string file = protection::AutostartCommandFile(row->text(1).toStdString());
    if (ask && platform::MessageBox(dialog, "Wollen Sie die Datei " + file + " wirklich löschen ?", "Frage",
                                    platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    // The error_code overloads report a failure through ec instead of throwing. If the file does
    // not exist, the row stays and no box appears.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return;
    // remove() answers true when it has deleted something, so the row goes after the file is gone.
    // The destructor of a tree item takes it out of the list.
    if (std::filesystem::remove(file, ec) && !ec) {
        delete row;
        return;
    }
    if (ask)
        platform::MessageBox(dialog, "Die Datei " + file + " konnte nicht gelöscht werden", "Fehler",
                             platform::MB_OK | platform::MB_ICONWARNING);
}

void DeleteSelectedValue(QWidget* dialog, QTreeWidget* list, bool ask)
{
    QTreeWidgetItem* row = list->currentItem();
    const int location = RowLocation(list);
    // Both lookups below take the location number, so the file locations 6 and 7 and the -1 of an
    // empty selection are turned away first.
    if (!row || location < 0 || location > 5)
        return;
    const std::string keyPath = protection::AutostartKeyPath(location);
    // The name column doubles as the name of the registry value: changing how it is displayed
    // would change which value is deleted.
    const std::string name = row->text(0).toStdString();
    if (ask && platform::MessageBox(dialog,
                                    "Achtung! Änderungen in der Windows-Registry können Ihr System ernsthaft "
                                    "schädigen.\n\nWollen Sie den Registry-Eintrag " +
                                        keyPath + "\\" + name + " wirklich löschen?",
                                    "Frage", platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    if (DeleteRegistryValue(protection::AutostartRoot(location), keyPath, name)) {
        delete row;
        return;
    }
    platform::MessageBox(dialog, "Eintrag " + keyPath + "\\" + name + " konnte nicht gelöscht werden", "Fehler",
                         platform::MB_OK | platform::MB_ICONWARNING);
}

}  // namespace autostartlist
