#include "ui/DlgDFU.h"

#include <algorithm>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "brindl/RasStandardUI.h"
#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/OptionsSheetHost.h"
#include "ui/PshSheet.h"
#include "ui/SpinButtonCtrl.h"

namespace {

constexpr int kTitle = 138;
constexpr int kAskDelete = 5121;
// Long enough for any number the entry editor accepts.
constexpr int kNumberSize = 128;
// The most redials the edit takes.
constexpr int kMaxRedials = 9999;

CPsh_Sheet* SheetOf(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* sheet = dynamic_cast<CPsh_Sheet*>(w))
            return sheet;
    return nullptr;
}

}  // namespace

std::string ReadEntryNumber(CUT_RAS* ras, const std::string& entryName)
{
    char number[kNumberSize] = {};
    char areaCode[kNumberSize] = {};
    if (ras)
        ras->GetEntryPhoneNumber(entryName.c_str(), number, sizeof number, areaCode, sizeof areaCode);
    return std::string(areaCode) + number;
}

CDlgDFU::CDlgDFU(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Erweiterte DFÜ-Netzwerkeinstellungen"));
    auto* standard = new QGroupBox(QStringLiteral("Standardverbindung"), this);
    auto* standardRow = new QHBoxLayout(standard);
    auto* standardName = WithControlId(new QLineEdit(standard), IDC_STANDARD_NAME);
    standardName->setEnabled(false);
    auto* standardEdit = WithControlId(new QPushButton(QStringLiteral("Änd&ern"), standard), IDC_STANDARD_EDIT);
    standardRow->addWidget(standardName);
    standardRow->addWidget(standardEdit);

    auto* single = new QGroupBox(QStringLiteral("Individuelle Verbindungen"), this);
    auto* grid = new QGridLayout(single);
    grid->addWidget(new QLabel(QStringLiteral("Alle Anbieter"), single), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Angelegte DFÜ-Verbindungen"), single), 0, 1);
    m_providers = WithControlId(new QListWidget(single), IDC_PROVIDERS);
    m_entries = WithControlId(new QListWidget(single), IDC_ENTRIES);
    m_entries->setSortingEnabled(true);
    grid->addWidget(m_providers, 1, 0);
    grid->addWidget(m_entries, 1, 1);
    auto* selected = WithControlId(new QLineEdit(single), IDC_SELECTED);
    selected->setEnabled(false);
    auto* edit = WithControlId(new QPushButton(QStringLiteral("&Ändern"), single), IDC_EDIT);
    auto* remove = WithControlId(new QPushButton(QStringLiteral("&Löschen"), single), IDC_DELETE);
    grid->addWidget(selected, 2, 0);
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(edit);
    editRow->addWidget(remove);
    grid->addLayout(editRow, 2, 1);

    auto* user = new QGroupBox(QStringLiteral("Allgemeine Benutzereinstellungen"), this);
    auto* userGrid = new QGridLayout(user);
    userGrid->addWidget(new QLabel(QStringLiteral("Anzahl der Neuwahlversuche:"), user), 0, 0);
    userGrid->addWidget(WithControlId(new QLineEdit(user), IDC_REDIALS), 0, 1);
    userGrid->addWidget(WithControlId(new CSpinButtonCtrl(user), IDC_REDIALS_SPIN), 0, 2);
    userGrid->addWidget(new QLabel(QStringLiteral("Sekunden zwischen den Neuwahlversuchen:"), user), 1, 0);
    userGrid->addWidget(WithControlId(new QLineEdit(user), IDC_PAUSE), 1, 1);
    userGrid->addWidget(WithControlId(new CSpinButtonCtrl(user), IDC_PAUSE_SPIN), 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = WithControlId(new QPushButton(QStringLiteral("&Schließen"), this), platform::IDOK);
    // Enter closes, as it does in every dialog of the program; without a
    // default the first button would take it (here one that opens more).
    close->setDefault(true);
    auto* help = WithControlId(new QPushButton(QStringLiteral("&Hilfe"), this), IDC_HELP);
    buttons->addWidget(close);
    buttons->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(standard);
    layout->addWidget(single);
    layout->addWidget(user);
    layout->addLayout(buttons);

    QObject::connect(standardEdit, &QPushButton::clicked, this, [this] { OnEditStandard(); });
    QObject::connect(edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    QObject::connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    QObject::connect(m_providers, &QListWidget::itemDoubleClicked, this, [this] { OnEdit(); });
    QObject::connect(m_entries, &QListWidget::itemDoubleClicked, this, [this] { OnDelete(); });
    QObject::connect(m_providers, &QListWidget::itemSelectionChanged, this, [this] { OnProviderSelected(); });
    QObject::connect(m_entries, &QListWidget::itemSelectionChanged, this, [this] { OnEntrySelected(); });
    QObject::connect(static_cast<QLineEdit*>(FindControl(this, IDC_REDIALS)), &QLineEdit::textChanged, this,
                     [this] { OnRedialsChanged(); });
    QObject::connect(static_cast<QLineEdit*>(FindControl(this, IDC_PAUSE)), &QLineEdit::textChanged, this,
                     [this] { OnPauseChanged(); });
    QObject::connect(close, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(help, &QPushButton::clicked, this, [this] {
        if (m_pSettings)
            ShowHelpContext(m_pSettings->GetProgramFolder(), kHelpContext);
    });
}

void CDlgDFU::SetTarifModul(CTarifModul* modul)
{
    m_pTarifModul = modul;
    m_assignments.SetTarifModul(modul);
}

int CDlgDFU::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CDlgDFU::OnInitDialog()
{
    m_initialising = true;
    KelpoStrings strings;
    for (QWidget* child : findChildren<QWidget*>()) {
        const QVariant id = child->property(kControlIdProperty);
        if (id.isValid() && id.toInt() > 0)
            if (const std::string tip = strings.GetString(id.toInt()); !tip.empty())
                child->setToolTip(QString::fromStdString(tip));
    }
    if (CPsh_Sheet* sheet = SheetOf(this); sheet && sheet->GetTarifModul())
        SetTarifModul(sheet->GetTarifModul());
    m_byName = m_pTarifModul ? m_pTarifModul->GetListByName() : std::vector<CTarif*>{};
    for (auto [spin, edit] : {std::pair{IDC_REDIALS_SPIN, IDC_REDIALS}, {IDC_PAUSE_SPIN, IDC_PAUSE}}) {
        auto* control = static_cast<CSpinButtonCtrl*>(FindControl(this, spin));
        control->SetBuddy(static_cast<QLineEdit*>(FindControl(this, edit)));
        control->SetRange(0, 100);
    }
    CSettings settings;
    // A hand-edited or damaged hive may hold any number: the edits show
    // what they could have stored, and nothing is stored until one changes.
    WriteIntField(this, IDC_REDIALS, std::clamp(settings.GetMaxDialAttempts(), 1, kMaxRedials + 1) - 1);
    WriteIntField(this, IDC_PAUSE, std::max(settings.GetWaitingTimeForDialAttempts(), 0));
    FillEntryList();
    FillProviderList();
    WriteTextField(this, IDC_STANDARD_NAME, settings.GetConfig().GetEntryName());
    m_initialising = false;
}

void CDlgDFU::FillProviderList()
{
    m_providers->clear();
    for (CTarif* tarif : m_byName)
        m_providers->addItem(QString::fromStdString(tarif->GetName()));
}

void CDlgDFU::FillEntryList()
{
    m_assignments.Load();
    m_entries->clear();
    for (const RASZuordnung& assignment : m_assignments.GetEntries()) {
        for (CTarif* tarif : m_byName) {
            if (tarif->GetId() == assignment.m_tarifId) {
                auto* item = new QListWidgetItem(QString::fromStdString(tarif->GetName()), m_entries);
                item->setData(Qt::UserRole, QVariant::fromValue<void*>(tarif));
                break;
            }
        }
    }
}

void CDlgDFU::OnProviderSelected()
{
    const int row = m_providers->currentRow();
    if (row < 0 || row >= static_cast<int>(m_byName.size()) || !m_providers->currentItem()->isSelected())
        return;
    m_selected = m_byName[row];
    WriteTextField(this, IDC_SELECTED, m_selected->GetName());
    const QSignalBlocker blocker(m_entries);
    m_entries->clearSelection();
}

void CDlgDFU::OnEntrySelected()
{
    QListWidgetItem* item = m_entries->currentItem();
    if (!item || !item->isSelected())
        return;
    if (auto* tarif = static_cast<CTarif*>(item->data(Qt::UserRole).value<void*>())) {
        m_selected = tarif;
        WriteTextField(this, IDC_SELECTED, tarif->GetName());
        const QSignalBlocker blocker(m_providers);
        m_providers->clearSelection();
    }
}

void CDlgDFU::OpenEntryEditor(const std::string& entryName)
{
    CRasStandardUI ui;
    ui.InitRasUI();
    ui.ShowPhonebookDlg(GetSafeHwnd(), entryName.c_str());
}

void CDlgDFU::OnEdit()
{
    std::string selectedName;
    ReadTextField(this, IDC_SELECTED, selectedName);
    if (!m_selected || selectedName.empty())
        return;
    CPsh_Sheet* sheet = SheetOf(this);
    CActiveProvider* provider = sheet ? sheet->GetActiveProvider() : nullptr;
    if (!provider)
        return;
    bool created = false;
    int result = 0;
    if (!m_selected->IsRegistered()) {
        std::string entryName = m_selected->GetId(), password;
        result = provider->CreateProviderEntry(m_pTarifModul, m_selected, entryName, password);
        created = true;
    }
    FillProviderList();
    FillEntryList();
    if (created && result != 0)
        return;
    m_assignments.Load();
    COleDateTime date;
    const std::string entryName = m_assignments.Lookup(m_selected->GetId(), date);
    OpenEntryEditor(entryName);
    const std::string number = ReadEntryNumber(provider->GetConnection(), entryName);
    if (sheet->GetHost())
        sheet->GetHost()->AddKnownRasEntry(entryName, number);
    AddValidRasEntry(m_pSettings, entryName, number);
}

void CDlgDFU::OnDelete()
{
    const std::string title = KelpoStrings().GetString(kTitle);
    QListWidgetItem* item = m_entries->currentItem();
    if (!item || !item->isSelected()) {
        platform::MessageBox(this, "In der Spalte \"angelegte DFÜ-Einträge\" wurde kein Anbieter ausgewählt!", title,
                             platform::MB_ICONEXCLAMATION);
        return;
    }
    if (platform::MessageBox(this, KelpoStrings().GetString(kAskDelete), title,
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    CPsh_Sheet* sheet = SheetOf(this);
    if (sheet && sheet->GetActiveProvider())
        sheet->GetActiveProvider()->DeleteProviderEntry(static_cast<CTarif*>(item->data(Qt::UserRole).value<void*>()));
    FillProviderList();
    FillEntryList();
}

void CDlgDFU::OnEditStandard()
{
    CSettings settings;
    const std::string entryName = settings.GetConfig().GetEntryName();
    CPsh_Sheet* sheet = SheetOf(this);
    CUT_RAS* ras = sheet && sheet->GetActiveProvider() ? sheet->GetActiveProvider()->GetConnection() : nullptr;
    const std::string before = ReadEntryNumber(ras, entryName);
    OpenEntryEditor(entryName);
    // A number the user gave the program's own entry here is theirs: the
    // entry watch is not to report it as a dialer's. It stays off the list
    // of allowed entries: a dialer that later puts its own number into the
    // entry is still reported.
    const std::string after = ReadEntryNumber(ras, entryName);
    if (ras && after != before && sheet->GetHost())
        sheet->GetHost()->AddKnownRasEntry(entryName, after);
}

void CDlgDFU::OnRedialsChanged()
{
    int value = 0;
    // A half-typed number is no value yet; the spin keeps to its range.
    if (m_initialising || !ParseDialogInt(static_cast<QLineEdit*>(FindControl(this, IDC_REDIALS))->text().toStdString(),
                                          value) || value < 0 || value > kMaxRedials)
        return;
    CSettings().SetMaxDialAttempts(value + 1);
}

void CDlgDFU::OnPauseChanged()
{
    int value = 0;
    if (m_initialising ||
        !ParseDialogInt(static_cast<QLineEdit*>(FindControl(this, IDC_PAUSE))->text().toStdString(), value))
        return;
    CSettings().SetWaitingTimeForDialAttempts(value);
}
