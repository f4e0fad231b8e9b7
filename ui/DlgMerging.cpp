#include "ui/DlgMerging.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "tariff/Zuordnung.h"
#include "ui/ControllerDialogs.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/DlgDFU.h"
#include "ui/DlgFreiminuten.h"
#include "ui/OptionsSheetHost.h"

CActiveProvider* CDlgMergingBase::s_pActiveProvider = nullptr;
OptionsSheetHost* CDlgMergingBase::s_host = nullptr;

namespace {

constexpr int kTitle = 138;
constexpr int kAlreadyAssigned = 5549;

CDlgMergingBase::Chooser& TestChooser()
{
    static CDlgMergingBase::Chooser chooser;
    return chooser;
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

QTreeWidget* ReportList(QWidget* parent, int controlId, const std::vector<std::pair<const char*, int>>& columns)
{
    auto* list = WithControlId(new QTreeWidget(parent), controlId);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    QStringList headers;
    for (const auto& column : columns)
        headers << QString::fromUtf8(column.first);
    list->setHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        // The widths suit the small dialog font; a heading never gets cut.
        if (columns[i].second == 0)
            list->setColumnHidden(i, true);
        else
            list->setColumnWidth(i, std::max(columns[i].second, list->header()->sectionSizeHint(i)));
    }
    return list;
}

}  // namespace

void CDlgMergingBase::SetChooserForTest(Chooser chooser) { TestChooser() = std::move(chooser); }

CDlgMergingBase::CDlgMergingBase(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Xaldo Vorlando - Übernahme bestehender DFÜ-Verbindungen"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Noch nicht zugeordenete Einträge:"), this), 0, 0);
    m_unassigned = ReportList(this, IDC_UNASSIGNED, {{"Eintragsname", 150}, {"Telefon-Nr.", 100}, {"Benutzername", 100}});
    grid->addWidget(m_unassigned, 1, 0);
    auto* assign = WithControlId(new QPushButton(QStringLiteral(">>"), this), IDC_ASSIGN);
    grid->addWidget(assign, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Bereits zugeordnete Einträge:"), this), 2, 0);
    m_assigned = ReportList(this, IDC_ASSIGNED,
                            {{"Eintragsname", 130}, {"Zugeordneter Anbieter", 120}, {"Telefon-Nr.", 100}, {"InternalID", 0}});
    grid->addWidget(m_assigned, 3, 0);
    auto* unassign = WithControlId(new QPushButton(QStringLiteral(">>"), this), IDC_UNASSIGN);
    grid->addWidget(unassign, 3, 1);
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
    layout->addLayout(grid);
    layout->addLayout(buttons);
    QObject::connect(assign, &QPushButton::clicked, this, [this] { OnAssign(); });
    QObject::connect(unassign, &QPushButton::clicked, this, [this] { OnUnassign(); });
    QObject::connect(m_unassigned, &QTreeWidget::itemDoubleClicked, this, [this] { OnAssign(); });
    QObject::connect(m_assigned, &QTreeWidget::itemDoubleClicked, this, [this] { OnUnassign(); });
    QObject::connect(close, &QPushButton::clicked, this, &CDlgMergingBase::accept);
    QObject::connect(help, &QPushButton::clicked, this, [] {
        if (s_pActiveProvider)
            ShowHelpContext(s_pActiveProvider->GetSettings()->GetProgramFolder(), kHelpContext);
    });
}

CDlgMergingBase::~CDlgMergingBase() = default;

int CDlgMergingBase::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CDlgMergingBase::OnInitDialog()
{
    KelpoStrings strings;
    strings.LocalizeDialog(this, "DlgMergingBase");
    for (QWidget* child : findChildren<QWidget*>()) {
        const QVariant id = child->property(kControlIdProperty);
        if (id.isValid() && id.toInt() > 0)
            if (const std::string tip = strings.GetString(id.toInt()); !tip.empty())
                child->setToolTip(QString::fromStdString(tip));
    }
    if (!s_pActiveProvider)
        return;
    if (CTarifModul* modul = s_pActiveProvider->GetTarifModul()) {
        int flags = 0;
        modul->Recalculate(flags, s_pActiveProvider->GetCurrentTarif());
    }
    EnumerateEntries();
    FillUnassignedList();
    FillAssignedList();
}

void CDlgMergingBase::EnumerateEntries()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_entries.clear();
    CUT_RAS* ras = s_pActiveProvider->GetConnection();
    const std::string ownEntry = s_pActiveProvider->GetSettings()->GetConfig().GetEntryName();
    if (ras && ras->EnumEntries() == 0) {
        const DWORD count = ras->GetEntryCount();
        for (DWORD i = 0; i < count; ++i) {
            char name[257] = {};
            if (ras->GetEntryName(name, i) != 0)
                continue;
            const std::string entryName = name;
            if (entryName == ownEntry || entryName == "Vorlando")
                continue;
            auto entry = std::make_unique<DUNEntry>();
            entry->name = entryName;
            entry->number = ReadEntryNumber(ras, entryName);
            char userName[257] = {};
            ras->GetEntryUserName(name, userName, sizeof userName);
            entry->userName = userName;
            m_entries.push_back(std::move(entry));
        }
    }
    QApplication::restoreOverrideCursor();
}

void CDlgMergingBase::FillUnassignedList()
{
    m_unassigned->clear();
    for (const auto& entry : m_entries)
        new QTreeWidgetItem(m_unassigned, {QString::fromStdString(entry->name), QString::fromStdString(entry->number),
                                           QString::fromStdString(entry->userName)});
}

void CDlgMergingBase::FillAssignedList()
{
    m_assigned->clear();
    if (!s_pActiveProvider)
        return;
    CTarifModul* modul = s_pActiveProvider->GetTarifModul();
    for (const RASZuordnung& assignment : s_pActiveProvider->GetZuordnung()->GetEntries()) {
        const CTarif* tarif = modul ? modul->FindTarif(assignment.m_tarifId) : nullptr;
        new QTreeWidgetItem(m_assigned, {QString::fromStdString(assignment.m_rasEntryName),
                                         tarif ? QString::fromStdString(tarif->GetName()) : QString(),
                                         tarif ? QString::fromStdString(tarif->GetPhoneNumber()) : QString(),
                                         QString::fromStdString(assignment.m_tarifId)});
        for (int row = 0; row < m_unassigned->topLevelItemCount(); ++row) {
            if (m_unassigned->topLevelItem(row)->text(0).compare(QString::fromStdString(assignment.m_rasEntryName),
                                                                 Qt::CaseInsensitive) == 0) {
                delete m_unassigned->takeTopLevelItem(row);
                break;
            }
        }
    }
}

void CDlgMergingBase::Undo(CTarif* tarif)
{
    tarif->SetRegistered(false);
    s_pActiveProvider->GetZuordnung()->Remove(tarif->GetId());
}

void CDlgMergingBase::OnAssign()
{
    QTreeWidgetItem* row = m_unassigned->currentItem();
    if (!row || !row->isSelected() || !s_pActiveProvider)
        return;
    const std::string number = row->text(1).left(50).toStdString();
    const std::string entryName = row->text(0).left(80).toStdString();
    CTarif* tarif = nullptr;
    if (TestChooser()) {
        tarif = TestChooser()(number);
    } else {
        CDlgMergingSingle single(this);
        single.SetSettings(s_pActiveProvider->GetSettings());
        single.SetNumber(number);
        if (single.DoModal() != platform::IDOK)
            return;
        tarif = single.GetTarif();
    }
    if (!tarif)
        return;
    CZuordnung* assignments = s_pActiveProvider->GetZuordnung();
    assignments->Add(tarif->GetId(), entryName, COleDateTime::GetCurrentTime());
    const std::string entryNumber = ReadEntryNumber(s_pActiveProvider->GetConnection(), entryName);
    if (s_host)
        s_host->AddKnownRasEntry(entryName, entryNumber);
    AddValidRasEntry(s_pActiveProvider->GetSettings(), entryName, entryNumber);
    tarif->SetRegistered(true);
    s_pActiveProvider->SetCurrentTarif(tarif);
    bool undone = false;
    if (tarif->IsRegistrationRequired()) {
        std::string password;
        if (s_pActiveProvider->EditLoginData(password, true, true) == CActiveProvider::kDialCancelled) {
            Undo(tarif);
            undone = true;
        }
    }
    if (!undone && tarif->HasFreeMinutes()) {
        ControllerDialogs host(s_pActiveProvider, this);
        CDlgFreiminuten freeMinutes(this);
        if (freeMinutes.ShowForTarif(&host, tarif->GetId(), "") != platform::IDOK)
            Undo(tarif);
    }
    FillUnassignedList();
    FillAssignedList();
}

void CDlgMergingBase::OnUnassign()
{
    QTreeWidgetItem* row = m_assigned->currentItem();
    if (!row || !row->isSelected() || !s_pActiveProvider)
        return;
    const std::string id = row->text(3).left(80).toStdString();
    s_pActiveProvider->GetZuordnung()->Remove(id);
    if (CTarifModul* modul = s_pActiveProvider->GetTarifModul())
        if (CTarif* tarif = modul->FindTarif(id))
            tarif->SetRegistered(false);
    FillUnassignedList();
    FillAssignedList();
}

void CDlgMergingBase::accept()
{
    if (s_pActiveProvider)
        s_pActiveProvider->GetZuordnung()->Load();
    QDialog::accept();
}

// The provider for one entry ------------------------------------------------

CDlgMergingSingle::CDlgMergingSingle(CDlgMergingBase* parent) : QDialog(parent), m_owner(parent)
{
    setWindowTitle(QStringLiteral("DFÜ-Netzwerkeintrag zuordnen "));
    auto* group = new QGroupBox(QStringLiteral("Anbieter bzw. Tarifmodell"), this);
    auto* grid = new QGridLayout(group);
    m_tarifs = WithControlId(new QComboBox(group), IDC_TARIFS);
    grid->addWidget(m_tarifs, 0, 0, 1, 3);
    const std::pair<const char*, int> fields[] = {{"Telefonnumer:", IDC_NUMBER},
                                                  {"Standard-Tarif:", IDC_PRICE},
                                                  {"Anmeldepflicht:", IDC_REGISTRATION},
                                                  {"Freistunden:", IDC_FREE}};
    int row = 1;
    for (const auto& [text, id] : fields) {
        grid->addWidget(new QLabel(QString::fromUtf8(text), group), row, 0);
        grid->addWidget(WithControlId(new QLabel(group), id), row, 1);
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("Ct/min"), group), 2, 2);
    QHBoxLayout* buttons = OkCancelHelpRow(this, "&Hilfe", IDC_HELP, [this] {
        if (m_pSettings)
            ShowHelpContext(m_pSettings->GetProgramFolder(), kHelpContext);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    QObject::connect(m_tarifs, &QComboBox::currentIndexChanged, this, [this](int index) { OnSelect(index); });
}

int CDlgMergingSingle::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CDlgMergingSingle::OnInitDialog()
{
    const QSignalBlocker blocker(m_tarifs);
    m_tarifs->clear();
    m_tarifs->addItem(QStringLiteral("- Keinen entprechenden Tarif gefunden -"), QVariant::fromValue<void*>(nullptr));
    int match = 0;
    CActiveProvider* provider = CDlgMergingBase::GetActiveProvider();
    if (provider && provider->GetTarifModul()) {
        for (CTarif* tarif : provider->GetTarifModul()->GetListByName()) {
            char name[64];
            std::snprintf(name, sizeof name, "%-40.40s", tarif->GetName().c_str());
            m_tarifs->addItem(QString::fromStdString(name), QVariant::fromValue<void*>(tarif));
            if (Trimmed(tarif->GetPhoneNumber()) == Trimmed(m_number))
                match = m_tarifs->count() - 1;
        }
    }
    m_tarifs->setCurrentIndex(match);
    OnSelect(match);
}

void CDlgMergingSingle::OnSelect(int index)
{
    m_tarif = static_cast<CTarif*>(m_tarifs->itemData(index).value<void*>());
    auto set = [this](int id, const std::string& text) {
        static_cast<QLabel*>(FindControl(this, id))->setText(QString::fromStdString(text));
    };
    if (!m_tarif) {
        for (int id : {IDC_NUMBER, IDC_PRICE, IDC_REGISTRATION, IDC_FREE})
            set(id, "");
        return;
    }
    char price[32];
    std::snprintf(price, sizeof price, "%.2f", m_tarif->GetPrice());
    std::string priceText = price;
    // The price as a number, whatever the locale says of commas.
    std::replace(priceText.begin(), priceText.end(), ',', '.');
    set(IDC_NUMBER, m_tarif->GetPhoneNumber());
    set(IDC_PRICE, priceText);
    set(IDC_REGISTRATION, m_tarif->IsRegistrationRequired() ? "Ja" : "Nein");
    set(IDC_FREE, m_tarif->HasFreeMinutes() ? "Ja" : "Nein");
}

void CDlgMergingSingle::accept()
{
    if (m_tarif && m_owner) {
        QTreeWidget* assigned = m_owner->AssignedList();
        for (int row = 0; row < assigned->topLevelItemCount(); ++row) {
            if (assigned->topLevelItem(row)->text(3).toStdString() == m_tarif->GetId()) {
                KelpoStrings strings;
                platform::MessageBox(this, strings.GetString(kAlreadyAssigned), strings.GetString(kTitle),
                                     platform::MB_ICONEXCLAMATION);
                return;
            }
        }
    }
    QDialog::accept();
}
