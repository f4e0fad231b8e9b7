/*
 * Shows the dialer protection settings as five panels in a stack, chosen from a tree, and stores
 * them on OK. The constructor builds the panels and then runs OnInitDialog, which needs the
 * controls to exist. From there the list rows are the working copy: handlers change rows, and
 * accept reads the prefix, connection and number rows back. Deleting a dial-up entry differs, as
 * it acts at once. Panels count from 1 in the tree but from 0 in the stack and the tables.
 */
#include "ui/DialerProtectionSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "foundation/Settings.h"
#include "foundation/ProtectedValues.h"
#include "platform/MessageBox.h"
#include "protection/AutostartPlaces.h"
#include "protection/ProtectionTexts.h"
#include "ui/AddListEntryDlg.h"
#include "ui/AutostartList.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"

namespace {

// kDataRole and kIconRole sit on the same column of a list row and must differ. kPanelRole can
// share the value of kDataRole because it is used on the tree's items and not on list rows.
constexpr int kDataRole = Qt::UserRole;
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kPanelRole = Qt::UserRole;
constexpr int kProgramTitle = 138;
constexpr int kPrefixExists = 5659;
// Column titles of the prefix and the allowed-connection lists.
constexpr int kPrefixColumn = 5645;
constexpr int kDescriptionColumn = 5658;
constexpr int kEntryNameColumn = 5635;
constexpr int kEntryNumberColumn = 5636;
constexpr int kTreeItemHeight = 25;

// Row icons: allowed, forbidden, prefix, number.
enum RowIcon { kAllowed = 0, kForbidden = 1, kPrefix = 2, kNumber = 3 };

// treeString is the string table id of the tree's entry; caption is the UTF-8 window title while
// the panel is on view.
struct Panel {
    int treeString;
    const char* caption;
};
// Indexed by panel number minus 1, as kHelpContexts is, and in the order in which the constructor
// adds the panels to the stack. Panel 3, the connections, is index 2 in all three places; moving a
// panel means changing them together.
constexpr Panel kPanels[5] = {
    {5631, "Dialerschutz Einstellungen Allgemein"},       {5644, "Dialerschutz Einstellungen Vorwahlen"},
    {5632, "Dialerschutz Einstellungen Verbindungen"},    {5633, "Dialerschutz Einstellungen Rufnummern"},
    {5634, "Dialerschutz Einstellungen Autostart-Menü"},
};
// Help contexts by panel.
constexpr int kHelpContexts[5] = {4600, 4800, 4700, 4900, 5000};
constexpr int kHelpWithoutPanel = 4500;

// The entries of each level combo: its index is the level.
const std::vector<int> kConnectionLevels = {5638, 5637, 5639, 5640};
// The stored setting is the position in this list, so reordering it or inserting an entry in the
// middle changes what already stored levels mean.
const std::vector<int> kEntryLevels = {5638, 5641, 5642};
const std::vector<int> kAutostartLevels = {5638, 5643};
// The level when nothing is selected.
constexpr int kDefaultLevels[3] = {3, 2, 1};

// The default branch serves kNumber and whatever other value may come in, so a row does not end up
// without an icon for an unknown number.
QIcon RowIconOf(int icon)
{
    QStyle* style = QApplication::style();
    switch (icon) {
    case kAllowed:
        return style->standardIcon(QStyle::SP_DialogApplyButton);
    case kForbidden:
        return style->standardIcon(QStyle::SP_DialogCancelButton);
    case kPrefix:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    default:
        return style->standardIcon(QStyle::SP_FileDialogInfoView);
    }
}

QString TableText(CSettings& settings, int id)
{
    return QString::fromStdString(settings.GetStrings().GetString(id));
}

// Makes a flat table out of a tree widget: without root decoration the rows have no room for an
// expander. The rows are added later through SetRow.
QTreeWidget* TwoColumnList(QWidget* parent, int controlId, const QString& first, const QString& second,
                           int secondWidth)
{
    auto* list = WithControlId(new QTreeWidget(parent), controlId);
    list->setRootIsDecorated(false);
    list->setColumnCount(2);
    list->setHeaderLabels({first, second});
    list->header()->resizeSection(0, 180);
    list->header()->resizeSection(1, secondWidth);
    return list;
}

QPushButton* Button(QWidget* parent, int controlId, const char* text)
{
    auto* button = WithControlId(new QPushButton(QString::fromUtf8(text), parent), controlId);
    // Push buttons in a QDialog are auto-default otherwise, and Enter would press the focused one
    // of these instead of OK.
    button->setAutoDefault(false);
    return button;
}

std::string Text(const QTreeWidgetItem* row, int column) { return row->text(column).toStdString(); }

}  // namespace

CDialerProtectionSettings::CDialerProtectionSettings(QWidget* parent, CUT_RAS* ras, CSettings* settings,
                                                     const std::vector<CAutostartValues>& known,
                                                     const protection::OwnEntries& own)
    : QDialog(parent), m_ras(ras), m_settings(settings), m_own(own), m_autostartEntries(known)
{
    setWindowTitle(QString::fromUtf8(kPanels[0].caption));
    m_tree = WithControlId(new QTreeWidget(this), IDC_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setFixedWidth(200);
    m_panels = new QStackedWidget(this);
    m_panels->addWidget(BuildGeneralPanel());
    m_panels->addWidget(BuildPrefixPanel());
    m_panels->addWidget(BuildConnectionPanel());
    m_panels->addWidget(BuildNumberPanel());
    m_panels->addWidget(BuildAutostartPanel());
    // The item is null when the tree is left without a current one; the panel on view then stays.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            ShowPanel(item->data(0, kPanelRole).toInt());
    });

    auto* body = new QHBoxLayout;
    body->addWidget(m_tree);
    body->addWidget(m_panels, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    // OK is connected to the virtual QDialog::accept, so it reaches the override below, which does
    // the storing. Cancel ends the dialog without passing through it.
    layout->addLayout(OkCancelHelpRow(this, "Hilfe", IDC_HELP, [this] { OnHelp(); }));
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, &CDialerProtectionSettings::OnHelp);
    ResizeWithinScreen(this, {760, 420});

    OnInitDialog();
}

// Deletes only the object that Ras() made; one passed in by the caller is left alone.
CDialerProtectionSettings::~CDialerProtectionSettings() { delete m_ownRas; }

// Gives the caller's connection object if there is one, else an own one made at first need and
// kept until the dialog goes. FillConnectionList asks for it, so without a caller's object it is
// made during construction.
CUT_RAS& CDialerProtectionSettings::Ras()
{
    if (m_ras)
        return *m_ras;
    if (!m_ownRas) {
        m_ownRas = new CUT_RAS;
        // The own object dies with the dialog, and closing a settings window is not meant to hang
        // up, so this is switched off right after creation.
        m_ownRas->SetHangUpOnDestroy(false);
    }
    return *m_ownRas;
}

// Null for an id that is not a combo box. Callers use the result untested, so only the three watch
// ids may be passed, and only after the general panel has been built.
QComboBox* CDialerProtectionSettings::Combo(int controlId) const
{
    return qobject_cast<QComboBox*>(FindControl(const_cast<CDialerProtectionSettings*>(this), controlId));
}

// Panels -----------------------------------------------------------------------

QWidget* CDialerProtectionSettings::BuildGeneralPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    // Adds a titled box to the panel and returns the layout inside it. ApplyProtectionSwitch uses
    // the box ids 1191, 1195 and 1197 again; 1194 is left out there because disabling that box
    // would disable the switch inside it as well.
    auto group = [&](int controlId, const char* title) {
        auto* box = WithControlId(new QGroupBox(QString::fromUtf8(title), panel), controlId);
        layout->addWidget(box);
        return new QVBoxLayout(box);
    };
    group(1194, "Allgemein")
        ->addWidget(WithControlId(new QCheckBox(QStringLiteral("Dialerschutz aktivieren"), panel), IDC_PROTECTION));
    group(1191, "Verbindungsüberwachung")->addWidget(WithControlId(new QComboBox(panel), IDC_CONNECTION_WATCH));
    group(1195, "Netzwerkverbindungen überwachen")->addWidget(WithControlId(new QComboBox(panel), IDC_ENTRY_WATCH));
    group(1197, "Autostart-Menü überwachen")->addWidget(WithControlId(new QComboBox(panel), IDC_AUTOSTART_WATCH));
    layout->addStretch();
    connect(qobject_cast<QCheckBox*>(FindControl(panel, IDC_PROTECTION)), &QCheckBox::toggled, this,
            [this] { ApplyProtectionSwitch(); });
    // activated is emitted for the user's choice but not for setCurrentIndex, so filling the
    // combos leaves the tree alone; OnInitDialog calls UpdateTreeItems itself once all three are
    // filled.
    for (int id : {IDC_CONNECTION_WATCH, IDC_ENTRY_WATCH, IDC_AUTOSTART_WATCH})
        connect(qobject_cast<QComboBox*>(FindControl(panel, id)), &QComboBox::activated, this,
                [this] { UpdateTreeItems(); });
    return panel;
}

QWidget* CDialerProtectionSettings::BuildPrefixPanel()
{
    auto* panel = new QWidget(this);
    // The prefix stands in column 0 and its description in column 1. The editing methods and
    // accept read the rows by these positions.
    m_prefixes = TwoColumnList(panel, IDC_PREFIXES, TableText(*m_settings, kPrefixColumn),
                               TableText(*m_settings, kDescriptionColumn), 180);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button(panel, IDC_PREFIX_ADD, "Hinzufügen"));
    buttons->addWidget(Button(panel, IDC_PREFIX_EDIT, "Ändern"));
    buttons->addWidget(Button(panel, IDC_PREFIX_REMOVE, "Entfernen"));
    buttons->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_prefixes);
    layout->addLayout(buttons);
    // Both buttons act on the current row and are disabled by OnInitDialog, so a first click on a
    // row is what makes them available.
    connect(m_prefixes, &QTreeWidget::itemClicked, this, [panel] {
        FindControl(panel, IDC_PREFIX_REMOVE)->setEnabled(true);
        FindControl(panel, IDC_PREFIX_EDIT)->setEnabled(true);
    });
    connect(qobject_cast<QPushButton*>(FindControl(panel, IDC_PREFIX_ADD)), &QPushButton::clicked, this,
            &CDialerProtectionSettings::OnAddPrefix);
    connect(qobject_cast<QPushButton*>(FindControl(panel, IDC_PREFIX_EDIT)), &QPushButton::clicked, this,
            &CDialerProtectionSettings::OnEditPrefix);
    connect(qobject_cast<QPushButton*>(FindControl(panel, IDC_PREFIX_REMOVE)), &QPushButton::clicked, this,
            &CDialerProtectionSettings::OnRemovePrefix);
    return panel;
}

QWidget* CDialerProtectionSettings::BuildConnectionPanel()
{
    auto* panel = new QWidget(this);
    m_connections = TwoColumnList(panel, IDC_CONNECTIONS, TableText(*m_settings, kEntryNameColumn),
                                  TableText(*m_settings, kEntryNumberColumn), 100);
    // The list emits customContextMenuRequested only under this policy; with the default one the
    // second way to open the menu would be dead.
    m_connections->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* remove = Button(panel, IDC_CONNECTION_DELETE, "DFÜ-Verbindung löschen");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_connections);
    layout->addLayout(buttons);

    m_menu = new QMenu(this);
    QAction* allow = m_menu->addAction(RowIconOf(kAllowed), QStringLiteral("Erlauben"));
    QAction* forbid = m_menu->addAction(RowIconOf(kForbidden), QStringLiteral("Verbieten"));
    allow->setData(kAllowCommand);
    forbid->setData(kForbidCommand);
    connect(allow, &QAction::triggered, this, [this] { OnAllowConnection(true); });
    connect(forbid, &QAction::triggered, this, [this] { OnAllowConnection(false); });
    // The menu opens at the row's icon; it does not wait for the choice.
    auto openMenu = [this] {
        QTreeWidgetItem* row = m_connections->currentItem();
        if (!row)
            return;
        // The rectangle is in viewport coordinates, so the viewport and not the list has to map
        // it; the list's own origin lies above the header.
        const QRect rect = m_connections->visualItemRect(row);
        m_menu->popup(m_connections->viewport()->mapToGlobal(QPoint(rect.left() + 8, rect.bottom())));
    };
    connect(m_connections, &QTreeWidget::itemClicked, this, [remove, openMenu] {
        remove->setEnabled(true);
        openMenu();
    });
    connect(m_connections, &QTreeWidget::customContextMenuRequested, this, openMenu);
    connect(remove, &QPushButton::clicked, this, &CDialerProtectionSettings::OnDeleteConnection);
    return panel;
}

QWidget* CDialerProtectionSettings::BuildNumberPanel()
{
    auto* panel = new QWidget(this);
    // Here the name comes first and the number second, the reverse of the prefix list, where the
    // number to dial is in column 0.
    m_numbers = TwoColumnList(panel, IDC_NUMBERS, QStringLiteral("Name"), QStringLiteral("Rufnummer"), 100);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button(panel, IDC_NUMBER_ADD, "Hinzufügen"));
    buttons->addWidget(Button(panel, IDC_NUMBER_EDIT, "Ändern"));
    buttons->addWidget(Button(panel, IDC_NUMBER_REMOVE, "Entfernen"));
    buttons->addStretch();
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_numbers);
    layout->addLayout(buttons);
    connect(m_numbers, &QTreeWidget::itemClicked, this, [panel] {
        FindControl(panel, IDC_NUMBER_REMOVE)->setEnabled(true);
        FindControl(panel, IDC_NUMBER_EDIT)->setEnabled(true);
    });
    connect(qobject_cast<QPushButton*>(FindControl(panel, IDC_NUMBER_ADD)), &QPushButton::clicked, this,
            &CDialerProtectionSettings::OnAddNumber);
    connect(qobject_cast<QPushButton*>(FindControl(panel, IDC_NUMBER_EDIT)), &QPushButton::clicked, this,
            &CDialerProtectionSettings::OnEditNumber);
    connect(qobject_cast<QPushButton*>(FindControl(panel, IDC_NUMBER_REMOVE)), &QPushButton::clicked, this,
            &CDialerProtectionSettings::OnRemoveNumber);
    return panel;
}

QWidget* CDialerProtectionSettings::BuildAutostartPanel()
{
    auto* panel = new QWidget(this);
    m_autostarts = autostartlist::CreateList(panel, *m_settings);
    // The check box and the two buttons carry the ids from autostartlist, because OnInitDialog and
    // ShowPanel find the box by that id and hand the helpers there only a parent widget.
    auto* expert = WithControlId(new QCheckBox(QStringLiteral("&Expertenmodus aktivieren"), panel),
                                 autostartlist::kExpertCheck);
    auto* deleteFile = Button(panel, autostartlist::kDeleteFile, "Datei löschen");
    auto* deleteValue = Button(panel, autostartlist::kDeleteValue, "Registry-Eintrag löschen");
    auto* tools = new QHBoxLayout;
    tools->addWidget(expert);
    tools->addStretch();
    tools->addWidget(deleteFile);
    tools->addWidget(deleteValue);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(m_autostarts);
    layout->addLayout(tools);
    // Keeps m_expert in step with the box while the dialog is open; accept reads the box once more
    // before it stores the mode.
    connect(expert, &QCheckBox::toggled, this,
            [this, panel] { m_expert = autostartlist::OnExpertChanged(panel, *m_settings); });
    connect(deleteFile, &QPushButton::clicked, this,
            [this, panel] { autostartlist::DeleteSelectedFile(panel, m_autostarts, true); });
    connect(deleteValue, &QPushButton::clicked, this,
            [this, panel] { autostartlist::DeleteSelectedValue(panel, m_autostarts, true); });
    return panel;
}

// Initialisation -----------------------------------------------------------------

void CDialerProtectionSettings::OnInitDialog()
{
    KelpoStrings& strings = m_settings->GetStrings();
    m_protection = m_settings->GetProviderTyp() ? 1 : 0;
    m_expert = m_settings->GetExpertMode();

    // The position of a text becomes its level. A stored level outside the list selects nothing: 2
    // in the autostart combo, which has two entries, gives -1, and accept then stores the default
    // level unless the user chooses one.
    auto fill = [&](int controlId, const std::vector<int>& texts, int level) {
        QComboBox* combo = Combo(controlId);
        for (int id : texts)
            combo->addItem(QString::fromStdString(strings.GetString(id)));
        combo->setCurrentIndex(level >= 0 && level < combo->count() ? level : -1);
    };
    fill(IDC_CONNECTION_WATCH, kConnectionLevels, m_settings->GetConnectionWatch());
    fill(IDC_ENTRY_WATCH, kEntryLevels, m_settings->GetRasEntryWatch());
    fill(IDC_AUTOSTART_WATCH, kAutostartLevels, m_settings->GetAutoStartWatch());

    // The general and the prefix panel are in the tree at every level; the other three come and go
    // with UpdateTreeItems.
    for (int panel : {1, 2})
        InsertTreeItem(panel, panel - 1);
    UpdateTreeItems();

    for (const std::string& line : m_settings->GetDialerPreselection()) {
        std::string prefix, description;
        SplitAtLastComma(line, prefix, description);
        SetRow(m_prefixes, nullptr, prefix, description, kPrefix, 0);
    }
    FindControl(this, IDC_PREFIX_REMOVE)->setEnabled(false);
    FindControl(this, IDC_PREFIX_EDIT)->setEnabled(false);

    FillConnectionList();
    FindControl(this, IDC_CONNECTION_DELETE)->setEnabled(false);

    for (const CRasEntrySettings& entry : m_settings->GetValidRasNumbers())
        SetRow(m_numbers, nullptr, entry.GetName(), entry.GetNumber(), kNumber, 0);
    FindControl(this, IDC_NUMBER_REMOVE)->setEnabled(false);
    FindControl(this, IDC_NUMBER_EDIT)->setEnabled(false);

    // Taken afresh from the system at each opening. Entries on the whitelist are left out of the
    // list below, so it shows only what has not been accepted.
    m_autostartEntries = protection::CollectAutostartEntries();
    const protection::OwnAutostart own = protection::OwnAutostartOf(*m_settings);
    for (const CAutostartValues& entry : m_autostartEntries)
        if (!protection::IsWhitelistedAutostart(*m_settings, entry, own))
            autostartlist::AddRow(m_autostarts, entry);
    {
        auto* expert = qobject_cast<QCheckBox*>(FindControl(this, autostartlist::kExpertCheck));
        // Without the blocker, setChecked would emit toggled and run the expert mode handler as if
        // the user had ticked the box.
        const QSignalBlocker quiet(expert);
        expert->setChecked(m_expert != 0);
    }
    for (int id : {autostartlist::kDeleteFile, autostartlist::kDeleteValue})
        FindControl(this, id)->setEnabled(false);
    // Hidden for now; ShowPanel sets them by the check box when the autostart panel is opened.
    autostartlist::ShowExpertButtons(this, false);

    {
        auto* check = qobject_cast<QCheckBox*>(FindControl(this, IDC_PROTECTION));
        const QSignalBlocker quiet(check);
        check->setChecked(m_protection != 0);
    }
    // Called directly because the signal is blocked above, and because a box that starts unticked
    // and stays so would not emit toggled anyway. Without the call, the combos would be usable
    // while protection is off.
    ApplyProtectionSwitch();
    // A change of the current item already switches the panel through the signal. The direct call
    // after it makes sure of panel and title even if the current item did not change.
    m_tree->setCurrentItem(TreeItem(1));
    ShowPanel(1);
}

// Lists the system's dial-up entries, marked by whether the settings allow them. An entry counts
// as allowed only if both name and number match, so one whose number has changed shows as
// forbidden, and its old pair is added below as a row of its own.
void CDialerProtectionSettings::FillConnectionList()
{
    std::vector<CRasEntrySettings> allowed = m_settings->GetValidRasEntries();
    const protection::ScannedEntries present = protection::CollectRasEntries(Ras(), m_own);
    for (const auto& [name, number] : present.entries) {
        auto it = std::find_if(allowed.begin(), allowed.end(), [&](const CRasEntrySettings& entry) {
            return entry.GetName() == name && entry.GetNumber() == number;
        });
        const bool isAllowed = it != allowed.end();
        // Taking the match out of the local copy leaves in the end just the allowed pairs without
        // an entry. It also means that one stored pair covers one entry: of two identical entries,
        // the second shows as forbidden.
        if (isAllowed)
            allowed.erase(it);
        // The last argument, 1 or 0, is what accept later reads from kDataRole to tell allowed
        // rows from forbidden ones; the icon is for the eye only.
        SetRow(m_connections, nullptr, name, number, isAllowed ? kAllowed : kForbidden, isAllowed ? 1 : 0);
    }
    // Allowed connections whose entry is gone stay allowed.
    for (const CRasEntrySettings& entry : allowed)
        SetRow(m_connections, nullptr, entry.GetName(), entry.GetNumber(), kAllowed, 1);
}

// Overwrites the given row in place, or appends a new one when row is null. A new row belongs to
// the list, which deletes it with itself.
void CDialerProtectionSettings::SetRow(QTreeWidget* list, QTreeWidgetItem* row, const std::string& first,
                                       const std::string& second, int icon, int data)
{
    if (!row)
        row = new QTreeWidgetItem(list);
    row->setText(0, QString::fromStdString(first));
    row->setText(1, QString::fromStdString(second));
    row->setIcon(0, RowIconOf(icon));
    row->setData(0, kIconRole, icon);
    row->setData(0, kDataRole, data);
}

// Tree and panels ------------------------------------------------------------------

QTreeWidgetItem* CDialerProtectionSettings::TreeItem(int panel) const
{
    // Searches by the stored panel number, because an item's position shifts when panels 3 to 5
    // are added or removed. Null means that the panel is not in the tree at present.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        if (m_tree->topLevelItem(i)->data(0, kPanelRole).toInt() == panel)
            return m_tree->topLevelItem(i);
    return nullptr;
}

// Puts a panel's item behind the nearest earlier panel that is in the tree, searching from after
// downwards. With only panels 1 and 2 present, inserting 5 after 4 finds neither 4 nor 3, then 2
// at index 1, and inserts at index 2. With no predecessor it goes to the top.
QTreeWidgetItem* CDialerProtectionSettings::InsertTreeItem(int panel, int after)
{
    int index = 0;
    for (int candidate = after; candidate >= 1; --candidate) {
        if (QTreeWidgetItem* previous = TreeItem(candidate)) {
            index = m_tree->indexOfTopLevelItem(previous) + 1;
            break;
        }
    }
    auto* item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdString(m_settings->GetStrings().GetString(kPanels[panel - 1].treeString)));
    item->setData(0, kPanelRole, panel);
    item->setSizeHint(0, QSize(0, kTreeItemHeight));
    m_tree->insertTopLevelItem(index, item);
    return item;
}

// Fits the tree to the chosen levels, where index 0 takes a panel away. A combo without selection
// has index -1 and counts as watching. Only tree items go: the panels and their rows remain, and
// accept stores the connection and number lists even when they cannot be reached.
void CDialerProtectionSettings::UpdateTreeItems()
{
    const bool lists = Combo(IDC_CONNECTION_WATCH)->currentIndex() != 0 || Combo(IDC_ENTRY_WATCH)->currentIndex() != 0;
    if (!lists) {
        // Deleting an item takes it out of its tree, and deleting the null of an absent one does
        // nothing, so no test is needed. Panels 3 and 4 come and go as a pair.
        delete TreeItem(3);
        delete TreeItem(4);
    } else if (!TreeItem(3) && !TreeItem(4)) {
        InsertTreeItem(3, 2);
        InsertTreeItem(4, 3);
    }
    if (Combo(IDC_AUTOSTART_WATCH)->currentIndex() == 0)
        delete TreeItem(5);
    else if (!TreeItem(5))
        InsertTreeItem(5, 4);
}

int CDialerProtectionSettings::CurrentPanel() const { return m_panels->currentIndex() + 1; }

void CDialerProtectionSettings::ShowPanel(int panel)
{
    // Also stops the 0 that an item without a panel number would give, before it is used as index
    // -1 into kPanels.
    if (panel < 1 || panel > 5)
        return;
    if (panel == 5) {
        auto* expert = qobject_cast<QCheckBox*>(FindControl(this, autostartlist::kExpertCheck));
        m_expert = expert->isChecked() ? 1 : 0;
        autostartlist::ShowExpertButtons(this, m_expert != 0);
    }
    m_panels->setCurrentIndex(panel - 1);
    setWindowTitle(QString::fromUtf8(kPanels[panel - 1].caption));
}

// With protection off, the level boxes and the tree are disabled, which leaves the user on the
// general panel, where the switch is. The values in the disabled controls are kept and still
// stored by accept.
void CDialerProtectionSettings::ApplyProtectionSwitch()
{
    const bool on = qobject_cast<QCheckBox*>(FindControl(this, IDC_PROTECTION))->isChecked();
    // The casts give the list a single type: a mix of int and enumerators would not deduce as an
    // initializer list.
    for (int id : {1191, int(IDC_CONNECTION_WATCH), 1195, int(IDC_ENTRY_WATCH), 1197, int(IDC_AUTOSTART_WATCH)})
        FindControl(this, id)->setEnabled(on);
    m_tree->setEnabled(on);
}

// Prefix list ------------------------------------------------------------------------

void CDialerProtectionSettings::OnAddPrefix()
{
    // The description comes first and the prefix second in this constructor, as the call in
    // OnEditPrefix shows; the list's columns have them the other way round.
    CAddPresel add(this, "", "");
    if (add.DoModal() != platform::IDOK)
        return;
    QTreeWidgetItem* found = nullptr;
    // Compares the prefixes as plain text and stops at the first equal row, which is the one that
    // a Yes replaces.
    for (int i = 0; i < m_prefixes->topLevelItemCount() && !found; ++i)
        if (Text(m_prefixes->topLevelItem(i), 0) == add.GetPrefix())
            found = m_prefixes->topLevelItem(i);
    if (found) {
        KelpoStrings& strings = m_settings->GetStrings();
        const int answer = platform::MessageBox(this, strings.GetString(kPrefixExists), strings.GetString(kProgramTitle),
                                                platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        if (answer == platform::IDCANCEL)
            return;
        // Yes overwrites the existing row, No falls through to the line below and adds a second
        // row with the same prefix, and Cancel drops the input.
        if (answer == platform::IDYES) {
            SetRow(m_prefixes, found, add.GetPrefix(), add.GetDescription(), kPrefix, 0);
            return;
        }
    }
    SetRow(m_prefixes, nullptr, add.GetPrefix(), add.GetDescription(), kPrefix, 0);
}

void CDialerProtectionSettings::OnEditPrefix()
{
    QTreeWidgetItem* row = m_prefixes->currentItem();
    if (!row)
        return;
    CAddPresel edit(this, Text(row, 1), Text(row, 0));
    if (edit.DoModal() == platform::IDOK)
        SetRow(m_prefixes, row, edit.GetPrefix(), edit.GetDescription(), kPrefix, 0);
}

// The item's destructor takes the row out of the list; with no current row this deletes null and
// nothing happens.
void CDialerProtectionSettings::OnRemovePrefix() { delete m_prefixes->currentItem(); }

// Number list --------------------------------------------------------------------------

void CDialerProtectionSettings::OnAddNumber()
{
    CAddNumber add(this, "", "");
    if (add.DoModal() == platform::IDOK)
        SetRow(m_numbers, nullptr, add.GetName(), add.GetNumber(), kNumber, 0);
}

void CDialerProtectionSettings::OnEditNumber()
{
    QTreeWidgetItem* row = m_numbers->currentItem();
    if (!row)
        return;
    // Name, then number, in the order of the columns, unlike the dialog for prefixes.
    CAddNumber edit(this, Text(row, 0), Text(row, 1));
    if (edit.DoModal() == platform::IDOK)
        SetRow(m_numbers, row, edit.GetName(), edit.GetNumber(), kNumber, 0);
}

void CDialerProtectionSettings::OnRemoveNumber() { delete m_numbers->currentItem(); }

// Connection list -------------------------------------------------------------------------

void CDialerProtectionSettings::OnAllowConnection(bool allow)
{
    // Writes the same two texts back and changes just icon and flag. The settings learn of it only
    // when accept runs.
    if (QTreeWidgetItem* row = m_connections->currentItem())
        SetRow(m_connections, row, Text(row, 0), Text(row, 1), allow ? kAllowed : kForbidden, allow ? 1 : 0);
}

void CDialerProtectionSettings::OnDeleteConnection()
{
    QTreeWidgetItem* row = m_connections->currentItem();
    // The entry is deleted from the system at once, and Cancel does not bring it back. The row
    // goes only when the call reports 0, so a failed deletion stays visible.
    if (row && Ras().DeleteEntry(Text(row, 0).c_str()) == 0)
        delete row;
}

// Help and OK ------------------------------------------------------------------------------

void CDialerProtectionSettings::OnHelp()
{
    QTreeWidgetItem* item = m_tree->currentItem();
    // The help context follows the tree's current item: panel 4, the numbers, takes
    // kHelpContexts[3], which is 4900. Without a current item the general context 4500 is used.
    const int panel = item ? item->data(0, kPanelRole).toInt() : 0;
    int context = kHelpWithoutPanel;
    if (item)
        context = panel >= 1 && panel <= 5 ? kHelpContexts[panel - 1] : 0;
    ShowHelpContext(m_settings->GetProgramFolder(), context);
}

// Reads the controls and rows back and stores them, then closes the dialog. This is the one place
// where the levels and the lists reach the settings, so a new control has to be read here as well.
void CDialerProtectionSettings::accept()
{
    m_protection = qobject_cast<QCheckBox*>(FindControl(this, IDC_PROTECTION))->isChecked() ? 1 : 0;
    m_expert = qobject_cast<QCheckBox*>(FindControl(this, autostartlist::kExpertCheck))->isChecked() ? 1 : 0;
    m_settings->SetProviderTyp(m_protection != 0);

    // Ties a combo to the name of its setting and to the setter for it, so that one loop can store
    // all three. The array's order must match kDefaultLevels, which is read by the same index.
    struct Level {
        int controlId;
        const char* name;
        void (CSettings::*apply)(std::string);
    };
    const Level levels[3] = {{IDC_CONNECTION_WATCH, "ConnectionWatch", &CSettings::SetConnectionWatch},
                             {IDC_ENTRY_WATCH, "RasEntryWatch", &CSettings::SetRasEntryWatch},
                             {IDC_AUTOSTART_WATCH, "AutoStartWatch", &CSettings::SetAutoStartWatch}};
    for (int i = 0; i < 3; ++i) {
        const int index = Combo(levels[i].controlId)->currentIndex();
        // A combo without selection gives -1, which is no level. The default is then the last
        // entry of each combo: 3 of 0 to 3, 2 of 0 to 2, and 1 of 0 to 1.
        const int level = index >= 0 ? index : kDefaultLevels[i];
        protection::StoreProtected(*m_settings, levels[i].name, std::to_string(level), levels[i].apply);
    }

    std::vector<protection::PrefixRow> prefixes;
    for (int i = 0; i < m_prefixes->topLevelItemCount(); ++i)
        prefixes.push_back({Text(m_prefixes->topLevelItem(i), 0), Text(m_prefixes->topLevelItem(i), 1)});
    protection::StoreProtected(*m_settings, "DialerPreselection", protection::DialerPreselectionText(prefixes),
                               &CSettings::SetDialerPreselection);

    std::vector<protection::AllowedConnectionRow> connections;
    // Forbidden rows are passed on along with the allowed ones; the flag in the third field tells
    // ValidRasEntriesText which is which.
    for (int i = 0; i < m_connections->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_connections->topLevelItem(i);
        connections.push_back({Text(row, 0), Text(row, 1), row->data(0, kDataRole).toInt()});
    }
    protection::StoreProtected(*m_settings, "ValidRasEntries", protection::ValidRasEntriesText(connections),
                               &CSettings::SetValidRasEntries);

    std::vector<CRasEntrySettings> numbers;
    for (int i = 0; i < m_numbers->topLevelItemCount(); ++i)
        numbers.emplace_back(Text(m_numbers->topLevelItem(i), 0), Text(m_numbers->topLevelItem(i), 1));
    protection::StoreProtected(*m_settings, "ValidRasNumbers", protection::ValidRasNumbersText(numbers),
                               &CSettings::SetValidRasNumbers);

    m_settings->SetExpertMode(m_expert);
    // Comes after the storing, since it ends the dialog, and a caller that goes on from there
    // finds the new settings in place.
    QDialog::accept();
}
