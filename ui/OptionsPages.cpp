// The three pages of the options sheet that belong to the dialer's windows.
#include "ui/OptionsPages.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "connection/ActiveProvider.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/gui/ControlId.h"
#include "online/TarifUpdate.h"
#include "online/TransferExceptions.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "tariff/Rechnungsprotokoll.h"
#include "tariff/Tarif.h"
#include "tariff/TarifModul.h"
#include "tariff/Zuordnung.h"
#include "ui/ControllerDialogs.h"
#include "ui/DataExchange.h"
#include "ui/DlgDFU.h"
#include "ui/DlgFilter.h"
#include "ui/DlgFreiminuten.h"
#include "ui/DlgMerging.h"
#include "ui/DlgMessage.h"
#include "ui/DlgPop3.h"
#include "ui/DlgProtokoll.h"
#include "ui/OptionsSheetHost.h"

namespace {

// Text numbers for KelpoStrings::GetString. kTitle and kProgramTitle serve as captions of message
// boxes, the other two as Yes/No questions.
constexpr int kTitle = 138;
constexpr int kProgramTitle = 5104;
constexpr int kAskConnect = 5667;
constexpr int kAskExpert = 5122;

// True when text begins with head, whatever the case of the letters: "Modem XY" matches "modem".
// An empty head matches any text. The length test comes first because std::equal reads as many
// characters of text as head has.
bool StartsWithNoCase(const std::string& text, const std::string& head)
{
    return text.size() >= head.size() &&
           std::equal(head.begin(), head.end(), text.begin(), [](unsigned char x, unsigned char y) {
               // The lambda takes unsigned char because tolower must not get a negative value,
               // which a plain char of a UTF-8 umlaut could be.
               return std::tolower(x) == std::tolower(y);
           });
}

// Tells the devices that the modem list leaves out. The search respects case, which is why PPPoE
// stands in the list in two spellings; "pptp" in small letters would not be found.
bool IsTunnelDevice(const std::string& name)
{
    for (const char* tunnel : {"L2TP", "PPTP", "PPPOE", "PPPoE"})
        if (name.find(tunnel) != std::string::npos)
            return true;
    return false;
}

QPushButton* Button(QWidget* page, const char* text, int controlId)
{
    auto* button = WithControlId(new QPushButton(QString::fromUtf8(text), page), controlId);
    // Qt makes push buttons in a dialog auto-default, so Enter in an edit field could press one of
    // them. This keeps Enter away from the page's buttons.
    button->setAutoDefault(false);
    return button;
}

QLabel* Label(QWidget* page, const char* text, int controlId = -1)
{
    return WithControlId(new QLabel(QString::fromUtf8(text), page), controlId);
}

}  // namespace

// Standard -----------------------------------------------------------------

CPpg_Optionen::CPpg_Optionen() : CPropertyPage("Standard", 5509)
{
    auto* basic = new QGroupBox(QStringLiteral("Grundeinstellungen"), this);
    auto* grid = new QGridLayout(basic);
    m_devices = WithControlId(new QComboBox(basic), IDC_DEVICE);
    m_dialStringEdit = WithControlId(new QLineEdit(basic), IDC_DIALSTRING);
    KeepDialableCharacters(m_dialStringEdit);
    m_connections = WithControlId(new QComboBox(basic), IDC_CONNECTION);
    m_automaticBox = WithControlId(new QComboBox(basic), IDC_AUTOMATIC);
    m_autostartBox = WithControlId(new QCheckBox(QStringLiteral("Vorlando automatisch starten"), basic), IDC_AUTOSTART);
    grid->addWidget(Label(basic, "Modem:"), 0, 0);
    grid->addWidget(m_devices, 0, 1);
    grid->addWidget(Label(basic, "Wählstring:"), 1, 0);
    grid->addWidget(m_dialStringEdit, 1, 1);
    grid->addWidget(Label(basic, "Verbinden mit:"), 2, 0);
    grid->addWidget(m_connections, 2, 1);
    grid->addWidget(Label(basic, "AutoEinwahl:"), 3, 0);
    grid->addWidget(m_automaticBox, 3, 1);
    grid->addWidget(m_autostartBox, 4, 1);
    grid->addWidget(Label(basic, "Dialerschutz:"), 5, 0);
    auto* protection = Button(basic, "Einstellungen", IDC_PROTECTION);
    grid->addWidget(protection, 5, 1);

    auto* update = new QGroupBox(QStringLiteral("Aktualisierung der Tarifdatei"), this);
    auto* row = new QHBoxLayout(update);
    auto* updateButton = Button(update, "Tarife &aktualisieren", IDC_UPDATE);
    row->addWidget(updateButton);
    row->addWidget(Label(update, "Tarifdaten:"));
    m_tarifDate = Label(update, "", IDC_TARIFDATE);
    row->addWidget(m_tarifDate);
    row->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addWidget(update);
    layout->addStretch();

    // activated fires only when the user picks an entry, not on setCurrentIndex or clear.
    // OnInitDialog and FillConnectList can therefore fill the boxes without running these two
    // handlers. With currentIndexChanged, filling would overwrite the members loaded from the
    // settings.
    QObject::connect(m_devices, &QComboBox::activated, this, [this](int index) { OnDeviceChanged(index); });
    QObject::connect(m_connections, &QComboBox::activated, this, [this](int index) { OnConnectionChanged(index); });
    QObject::connect(protection, &QPushButton::clicked, this, [this] {
        if (Sheet() && Sheet()->GetHost())
            Sheet()->GetHost()->OpenDialerProtectionSettings(this);
    });
    QObject::connect(updateButton, &QPushButton::clicked, this, [this] { OnUpdateTarif(); });
}

// Loads the page from the settings and the dial controller. Without settings the controls stay as
// the constructor left them; without a controller only the device list stays empty.
void CPpg_Optionen::OnInitDialog()
{
    CreateToolTips();
    CSettings* settings = Sheet()->GetSettings();
    if (!settings)
        return;
    KelpoStrings strings;
    strings.LocalizeDialog(this, "Ppg_Optionen");
    m_dialString = settings->GetDefaultDialString();
    m_autostart = settings->IsAutostartLinkPresent();
    m_dialStringEdit->setText(QString::fromStdString(m_dialString));
    m_autostartBox->setChecked(m_autostart);

    m_automaticBox->clear();
    // The order of the three texts matters: the row number is what OnOK puts into m_automatic and
    // what the stored value is read back as.
    for (int id : {3, 5661, 5660})
        m_automaticBox->addItem(QString::fromStdString(strings.GetString(id)));
    const std::string automatic = settings->GetAutomatic();
    int choice = -1;
    // Reads the stored row number without throwing. "2" selects row 2; an empty text, "7" or "-1"
    // leaves the box without a selection, and OnOK then yields "-1".
    const auto parsed = std::from_chars(automatic.data(), automatic.data() + automatic.size(), choice);
    m_automaticBox->setCurrentIndex(parsed.ec == std::errc() && choice >= 0 && choice < 3 ? choice : -1);

    m_devices->clear();
    if (CActiveProvider* provider = Sheet()->GetActiveProvider()) {
        const std::vector<std::string> devices = provider->GetRasDevices();
        // Each entry carries its index in the controller's full device list, because skipping
        // tunnels and sorting both shift the rows. With the devices "Modem B", "WAN PPTP" and
        // "Adapter A", the box shows "Adapter A" with 2 and "Modem B" with 0. OnDeviceChanged
        // hands that number back to the controller, so a row number must not be used in its place.
        for (int i = 0; i < static_cast<int>(devices.size()); ++i)
            if (!IsTunnelDevice(devices[i]))
                m_devices->addItem(QString::fromStdString(devices[i]), i);
        // Must happen before the search below, since m_deviceAtOpening and m_deviceNow are row
        // numbers of the sorted box.
        m_devices->model()->sort(0);
    }
    m_deviceName = settings->GetDefaultDFUDeviceName();
    m_deviceType = settings->GetDefaultDFUDeviceTyp();
    m_deviceAtOpening = -1;
    for (int i = 0; i < m_devices->count(); ++i) {
        // The stored name needs to be only the beginning of the entry. The first match in sorted
        // order wins; with no match the index stays -1 and nothing is selected.
        if (StartsWithNoCase(m_devices->itemText(i).toStdString(), m_deviceName)) {
            m_deviceAtOpening = i;
            break;
        }
    }
    m_devices->setCurrentIndex(m_deviceAtOpening);
    m_deviceNow = m_deviceAtOpening;
    FillConnectList();
    ShowTarifDate();
}

// Needs settings: both callers have checked them before. The conversion rewrites its argument, so
// it works on a local copy.
void CPpg_Optionen::ShowTarifDate()
{
    std::string date = Sheet()->GetSettings()->GetCurrentTarif();
    ConvertDateToGerman(date);
    m_tarifDate->setText(QString::fromStdString(date));
}

// Rebuilds the list of providers and selects the stored one. The first row stands for the cheapest
// provider and carries a null pointer; each other row carries a plain CTarif pointer that the box
// does not own. OnUpdateTarif calls this again after the download dialog, whether or not the
// download succeeded.
void CPpg_Optionen::FillConnectList()
{
    m_connections->clear();
    m_connections->addItem(QString::fromUtf8(kCheapest), QVariant::fromValue<void*>(nullptr));
    QStringList names;
    if (CTarifModul* modul = Sheet()->GetTarifModul()) {
        // A copy, so that sorting by name leaves the module's own order alone; OnUpdateTarif dials
        // the first tariff in that order.
        std::vector<CTarif*> usable = modul->GetUsableList();
        std::stable_sort(usable.begin(), usable.end(),
                         [](const CTarif* a, const CTarif* b) { return a->GetName() < b->GetName(); });
        for (CTarif* tarif : usable)
            m_connections->addItem(QString::fromStdString(tarif->GetName()), QVariant::fromValue<void*>(tarif));
    }
    m_defaultConnection = Sheet()->GetSettings()->GetDefaultConnection();
    // The settings hold a tariff's id while the rows show names, so the id is turned into a name
    // first. An id the module does not know leads to the row of the cheapest provider.
    const CTarif* found = Sheet()->GetTarifModul() ? Sheet()->GetTarifModul()->FindTarif(m_defaultConnection) : nullptr;
    const std::string wanted = found ? found->GetName() : kCheapest;
    // Row 0 also remains selected when the tariff exists but is not in the usable list.
    int select = 0;
    for (int i = 0; i < m_connections->count(); ++i) {
        // Compares only the beginning, but the rows are sorted: "Alpha" stands before "Alpha
        // Plus", so looking for "Alpha" meets the exact name first.
        if (StartsWithNoCase(m_connections->itemText(i).toStdString(), wanted)) {
            select = i;
            break;
        }
    }
    m_connections->setCurrentIndex(select);
}

void CPpg_Optionen::OnDeviceChanged(int index)
{
    CActiveProvider* provider = Sheet()->GetActiveProvider();
    if (!provider || index < 0)
        return;
    // Takes the name and type of the chosen device straight into the members. The item data is the
    // index in the controller's list, not the row.
    provider->GetRasDeviceInfo(m_deviceName, m_deviceType, m_devices->itemData(index).toInt());
    // A row number like m_deviceAtOpening, so comparing the two shows whether the user changed the
    // device.
    m_deviceNow = index;
}

void CPpg_Optionen::OnConnectionChanged(int index)
{
    auto* tarif = static_cast<CTarif*>(m_connections->itemData(index).value<void*>());
    // The null pointer of the first row becomes the text kCheapest, which takes the place of a
    // tariff id here.
    m_defaultConnection = tarif ? tarif->GetId() : kCheapest;
}

// Copies the remaining controls into the public members and writes no settings itself. Device and
// connection need no step here, as their handlers keep the members current.
void CPpg_Optionen::OnOK()
{
    // Cuts the dial string to ten characters: "123456789012" becomes "1234567890".
    m_dialString = m_dialStringEdit->text().left(10).toStdString();
    m_autostart = m_autostartBox->isChecked();
    m_automatic = std::to_string(m_automaticBox->currentIndex());
}

// Downloads new tariffs. If no connection exists, it offers to dial one for the purpose and hangs
// that one up again afterwards; a connection that already stood is left alone. Answering No skips
// the dial and, while still offline, the download too.
void CPpg_Optionen::OnUpdateTarif()
{
    CActiveProvider* provider = Sheet()->GetActiveProvider();
    CSettings* settings = Sheet()->GetSettings();
    if (!provider || !settings)
        return;
    KelpoStrings strings;
    const std::string title = strings.GetString(kTitle);
    CTarifUpdate update(&provider->GetOnlineHost());
    QWidget* boxOwner = dynamic_cast<QWidget*>(provider->GetParentWnd());
    OptionsSheetHost* host = Sheet()->GetHost();
    // Disabled while the question and the dial run, so that the user cannot start a second update
    // or change options meanwhile.
    Sheet()->setEnabled(false);
    bool connectedHere = false;
    if (provider->GetConnectionState(-1) != 1 &&
        platform::MessageBox(boxOwner, strings.GetString(kAskConnect), title,
                             platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
        // The conditional yields a temporary vector, and binding it to a const reference keeps it
        // alive to the end of this block.
        const std::vector<CTarif*>& usable = Sheet()->GetTarifModul() ? Sheet()->GetTarifModul()->GetUsableList()
                                                                      : std::vector<CTarif*>{};
        // Without a usable tariff there is nothing to dial.
        if (!usable.empty() && host) {
            // The controller must know of the temporary connection and its tariff before
            // OnVerbinden dials. The mark is taken back only after the hang-up below.
            provider->SetTemporaryConnection(true);
            provider->SetCurrentTarif(usable.front());
            host->OnVerbinden();
            // Set once the dial was ordered, not once it succeeded. A failed dial thus also
            // reaches the clean-up below, which clears the temporary mark.
            connectedHere = true;
        }
    }
    Sheet()->setEnabled(true);
    Sheet()->update();
    // OnVerbinden returns no result, so the state is asked again. This covers the connection
    // dialed here as well as one that was already up.
    if (provider->GetConnectionState(-1) == 1) {
        bool ok = false;
        try {
            ok = update.ShowDownloadDialog();
        } catch (const CHttpTransferException&) {
            // A failed transfer counts like a download that brought nothing: the assignments and
            // the stored date stay as they are, and the hang-up below still runs.
            ok = false;
        }
        FillConnectList();
        if (ok) {
            provider->GetZuordnung()->Load();
            // Stores the new file's date as the current one. It has to precede ShowTarifDate at
            // the end, which reads that value for the label.
            settings->SetCurrentTarif(settings->GetTarifDate());
            CDlgMessage_95 tip(this, "");
            tip.SetText(settings->GetTarifUpdateTip());
            tip.SetHelpMode(0);
            tip.ShowModal();
            if (host)
                host->RequestListRefresh(true);
        }
    }
    if (connectedHere) {
        // host needs no test here: connectedHere becomes true only where host was checked.
        host->OnTrennen();
        provider->SetTemporaryConnection(false);
    }
    ShowTarifDate();
}

// Erweitert ----------------------------------------------------------------

CPpg_Erweitert::CPpg_Erweitert() : CPropertyPage("Erweitert", 5507)
{
    auto* general = new QGroupBox(QStringLiteral("Allgemein"), this);
    auto* grid = new QGridLayout(general);
    grid->addWidget(Label(general, "Anbieterauswahl"), 0, 0);
    auto* filter = Button(general, "Anzeigen", IDC_FILTER);
    grid->addWidget(filter, 0, 1);
    grid->addWidget(Label(general, "Kostenprotokolle"), 1, 0);
    auto* logs = Button(general, "Verwalten", IDC_LOGS);
    grid->addWidget(logs, 1, 1);
    grid->addWidget(Label(general, "Postfach-Abfrage bei Dravelo", IDC_POP_LABEL), 2, 0);
    auto* pop = Button(general, "Aktivieren", IDC_POP);
    grid->addWidget(pop, 2, 1);
    m_expertBox = WithControlId(new QCheckBox(QStringLiteral("&Expertenmodus aktivieren"), this), IDC_EXPERT);
    auto* expert = WithControlId(new QGroupBox(QStringLiteral("Expertenmodus"), this), IDC_EXPERT_GROUP);
    auto* expertGrid = new QGridLayout(expert);
    expertGrid->addWidget(Label(expert, "Übernahme bestehender DFÜ-Einträge", IDC_MERGING_LABEL), 0, 0);
    auto* merging = Button(expert, "Anzeigen", IDC_MERGING);
    expertGrid->addWidget(merging, 0, 1);
    expertGrid->addWidget(Label(expert, "DFÜ-Netzwerkeinstellungen", IDC_DFU_LABEL), 1, 0);
    auto* dfu = Button(expert, "Ändern", IDC_DFU);
    expertGrid->addWidget(dfu, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(m_expertBox);
    layout->addWidget(expert);
    layout->addStretch();
    // Possible only after all the controls exist, because they are looked up by their ids.
    ShowExpertControls(false);

    // clicked reports the user's clicks but not setChecked, so setting the box from code never
    // brings up the expert question.
    QObject::connect(m_expertBox, &QCheckBox::clicked, this, [this] { OnExpertClicked(); });
    QObject::connect(filter, &QPushButton::clicked, this, [this] {
        CDlgFilter dialog(this);
        dialog.DoModal();
    });
    QObject::connect(logs, &QPushButton::clicked, this, [this] {
        CDlgProtokoll dialog(this);
        dialog.SetSettings(Sheet()->GetSettings());
        dialog.SetTarifModul(Sheet()->GetTarifModul());
        dialog.DoModal();
    });
    QObject::connect(pop, &QPushButton::clicked, this, [this] {
        CDlgPop3 dialog(this);
        dialog.SetSettings(Sheet()->GetSettings());
        dialog.DoModal();
    });
    QObject::connect(merging, &QPushButton::clicked, this, [this] {
        CDlgMergingBase dialog(this);
        dialog.SetAutoAssign(0);
        // These two are static: they set controller and host for the whole class and outlast this
        // dialog. They must be set before DoModal.
        CDlgMergingBase::SetActiveProvider(Sheet()->GetActiveProvider());
        CDlgMergingBase::SetHost(Sheet()->GetHost());
        dialog.DoModal();
    });
    QObject::connect(dfu, &QPushButton::clicked, this, [this] {
        CDlgDFU dialog(this);
        dialog.SetTarifModul(Sheet()->GetTarifModul());
        dialog.SetSettings(Sheet()->GetSettings());
        dialog.DoModal();
    });
}

void CPpg_Erweitert::OnInitDialog()
{
    KelpoStrings().LocalizeDialog(this, "Ppg_Erweitert");
    CSettings* settings = Sheet()->GetSettings();
    // The mailbox row shows only with settings present and the option switched on there.
    const bool pop = settings && settings->GetConfig().GetPopEnabled() != 0;
    FindControl(this, IDC_POP_LABEL)->setVisible(pop);
    FindControl(this, IDC_POP)->setVisible(pop);
    CreateToolTips();
    FindControl(this, IDC_LOGS)->setToolTip(QStringLiteral("Klicken Sie hier um zur Kostenverwaltung zu gelangen"));
    CActiveProvider* provider = Sheet()->GetActiveProvider();
    // A missing controller counts as offline. Expert mode can be switched and used only while no
    // connection stands; the state is read once here and not followed while the page is open.
    const bool offline = !provider || provider->GetConnectionState(-1) != 1;
    m_expertBox->setEnabled(offline);
    for (int id : kExpertControls)
        FindControl(this, id)->setEnabled(offline);
    // Shows the mode found in m_expertMode without asking the question again.
    m_expertBox->setChecked(m_expertMode);
    ShowExpertControls(m_expertMode);
}

// Each id in kExpertControls must belong to a control built in the constructor, as the result of
// the look-up is used unchecked. The check box itself is not in that list and stays visible, or
// the mode could not be switched on again.
void CPpg_Erweitert::ShowExpertControls(bool show)
{
    for (int id : kExpertControls)
        FindControl(this, id)->setVisible(show);
}

// Switching off takes effect at once; switching on needs a Yes to the question. Until then the
// expert controls remain hidden, so a No has only the flag and the check mark to take back.
void CPpg_Erweitert::OnExpertClicked()
{
    m_expertMode = m_expertBox->isChecked();
    if (!m_expertMode) {
        ShowExpertControls(false);
        return;
    }
    KelpoStrings strings;
    if (platform::MessageBox(this, strings.GetString(kAskExpert), strings.GetString(kTitle),
                             platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
        ShowExpertControls(true);
    } else {
        m_expertMode = false;
        m_expertBox->setChecked(false);
    }
}

// Kosten -------------------------------------------------------------------

const char* const CPpg_Kosten::kReadError =
    "Ihre Rechnungsdaten konnten nicht korrekt gelesen werden! Zur Behebung des Fehlers löschen Sie Bitte das "
    "defekte Rechnungsprotokoll unter Optionen - Erweitert - Kostenprotokolle - Verwalten.";

CPpg_Kosten::CPpg_Kosten() : CPropertyPage("Kosten", 5511), m_custom(this)
{
    auto* fees = new QGroupBox(QStringLiteral("Gebühren"), this);
    auto* grid = new QGridLayout(fees);
    struct Row {
        const char* label;
        int edit, button;
    };
    const Row rows[] = {{"Heute:", IDC_TODAY, IDC_SHOW_TODAY},
                        {"Gestern:", IDC_YESTERDAY, IDC_SHOW_YESTERDAY},
                        {"Diese Woche:", IDC_WEEK, IDC_SHOW_WEEK},
                        {"Diesen Monat:", IDC_MONTH, IDC_SHOW_MONTH}};
    // The row number doubles as the period number: 0 today, 1 yesterday, 2 this week, 3 this
    // month. PeriodOf and the edits array in UpdateSums use the same order, so a change to one
    // must be made in all three.
    int r = 0;
    for (const Row& row : rows) {
        grid->addWidget(Label(fees, row.label), r, 0);
        auto* edit = WithControlId(new QLineEdit(fees), row.edit);
        edit->setReadOnly(true);
        grid->addWidget(edit, r, 1);
        auto* show = Button(fees, "Anzeigen", row.button);
        grid->addWidget(show, r, 2);
        // period is captured by value because r moves on with each row; a reference would also
        // dangle once the constructor returns.
        QObject::connect(show, &QPushButton::clicked, this, [this, period = r] { ShowBill(period); });
        ++r;
    }
    auto* custom = Button(fees, "&Benutzerdefiniert", IDC_CUSTOM);
    grid->addWidget(custom, r, 2);
    m_sortBox = WithControlId(new QCheckBox(QStringLiteral("Rechnung nach Anbietern sortieren"), fees), IDC_BY_PROVIDER);
    grid->addWidget(m_sortBox, r + 1, 0, 1, 3);

    auto* free = new QGroupBox(QStringLiteral("Kostenlose Surfzeit"), this);
    auto* row = new QHBoxLayout(free);
    row->addWidget(Label(free, "Anbieter:"));
    m_freeTarifs = WithControlId(new QComboBox(free), IDC_FREE_TARIFS);
    row->addWidget(m_freeTarifs, 1);
    auto* freeShow = Button(free, "Anzeigen", IDC_FREE_SHOW);
    row->addWidget(freeShow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fees);
    layout->addWidget(free);
    layout->addStretch();

    QObject::connect(custom, &QPushButton::clicked, this, [this] { OnCustom(); });
    QObject::connect(freeShow, &QPushButton::clicked, this, [this] { OnFreeMinutes(); });
    QObject::connect(m_sortBox, &QCheckBox::clicked, this, [this] { OnSortClicked(); });
}

// Defined here rather than in the header, since the unique_ptr can delete CRechnungsprotokoll only
// where the class is complete.
CPpg_Kosten::~CPpg_Kosten() = default;

void CPpg_Kosten::OnInitDialog()
{
    m_pSettings = Sheet()->GetSettings();
    CSettings* settings = m_pSettings;
    // The log gets a function that asks for the data folder instead of a fixed path. The lambda
    // holds the plain settings pointer, so the settings must outlive the log; without settings it
    // yields an empty folder.
    m_billLog = std::make_unique<CRechnungsprotokoll>(
        CRechnungsprotokoll::DataFolderSource([settings] { return settings ? settings->GetDataFolder() : std::string(); }));
    KelpoStrings strings;
    strings.LocalizeDialog(this, "Ppg_Kosten");
    m_custom.SetSettings(m_pSettings);
    // Control ids are unique only within a page: 1002 is IDC_SHOW_TODAY here and IDC_POP on the
    // page "Erweitert". Look-ups therefore have to start from the page, not from the whole sheet.
    for (auto [control, text] : {std::pair{IDC_SHOW_TODAY, 5586}, {IDC_SHOW_YESTERDAY, 4}, {IDC_SHOW_WEEK, 5},
                                 {IDC_SHOW_MONTH, 6}, {IDC_CUSTOM, 7}, {IDC_FREE_SHOW, 8}})
        FindControl(this, control)->setToolTip(QString::fromStdString(strings.GetString(text)));
    m_sortByProvider = m_pSettings && m_pSettings->GetRechnungsTyp() == "1";
    m_sortBox->setChecked(m_sortByProvider);
}

std::string CPpg_Kosten::FormatSum(double cents)
{
    // "%f" under the process locale would write a comma in German.
    char buffer[64];
    // Six decimals are written first and then cut to two, so the sum is in effect truncated, not
    // rounded: 199.9 cents give "1.999000" and then "1.99 EUR".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, cents / 100.0, std::chars_format::fixed, 6);
    std::string text(buffer, result.ptr);
    // point + 3 is the length up to the second decimal. In "1.234560" the point is at 1, so four
    // characters remain: "1.23".
    if (const std::size_t point = text.find('.'); point != std::string::npos && point + 3 < text.size())
        text.resize(point + 3);
    return text + " EUR";
}

namespace {

struct Period {
    COleDateTime from, to;
};

// Turns a period number into its time span. All but yesterday end at the present moment; any
// number other than 0, 1 or 2 means this month.
Period PeriodOf(int period)
{
    const CSystemTime now = CSystemTime::GetNow();
    switch (period) {
    case 0: return {CSystemTime::GetTodayAt(0, 0, 0), now};
    case 1: return {CSystemTime::GetYesterdayStart(), CSystemTime::GetYesterdayEnd()};
    case 2: return {CSystemTime::GetWeekStart(1), now};
    default: return {CSystemTime::GetMonthStart(), now};
    }
}

}  // namespace

// Fills the four sum fields from the bill log. Before OnInitDialog has created the log, it does
// nothing.
void CPpg_Kosten::UpdateSums()
{
    if (!m_billLog)
        return;
    // Qt stacks override cursors, so each set needs its restore. An early return added to the loop
    // below would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int edits[] = {IDC_TODAY, IDC_YESTERDAY, IDC_WEEK, IDC_MONTH};
    for (int period = 0; period < 4; ++period) {
        const Period range = PeriodOf(period);
        double cents = m_billLog->GetBetrag(range.from, range.to);
        // The log reports a failed read as -1. Only the first period shows the message, so one
        // damaged log does not bring up four boxes; a failed period appears as "0.00 EUR".
        if (cents == -1) {
            if (period == 0)
                platform::MessageBox(this, kReadError, KelpoStrings().GetString(kProgramTitle), platform::MB_ICONERROR);
            cents = 0;
        }
        auto* edit = static_cast<QLineEdit*>(FindControl(this, edits[period]));
        edit->setText(QString::fromStdString(FormatSum(cents)));
        edit->setReadOnly(true);
    }
    QApplication::restoreOverrideCursor();
}

// Computes the sums and the free-minute list anew at each activation, so changes made on other
// pages or by a connection since then show up.
void CPpg_Kosten::OnSetActive()
{
    UpdateSums();
    m_freeTarifs->clear();
    if (CTarifModul* modul = Sheet()->GetTarifModul()) {
        std::vector<CTarif*> tarifs;
        for (CTarif* tarif : modul->GetListByName())
            if (tarif->HasFreeMinutes() && (tarif->IsRegistered() || !tarif->IsRegistrationRequired()))
                tarifs.push_back(tarif);
        std::stable_sort(tarifs.begin(), tarifs.end(),
                         [](const CTarif* a, const CTarif* b) { return a->GetName() < b->GetName(); });
        for (CTarif* tarif : tarifs)
            m_freeTarifs->addItem(QString::fromStdString(tarif->GetName()), QVariant::fromValue<void*>(tarif));
    }
    // With an empty list nothing is selected and the button is off; OnFreeMinutes would find a
    // null tariff and return.
    m_freeTarifs->setCurrentIndex(m_freeTarifs->count() > 0 ? 0 : -1);
    FindControl(this, IDC_FREE_SHOW)->setEnabled(m_freeTarifs->count() > 0);
}

// Makes the bill of one of the four fixed periods. The sort order is taken from the check box at
// the click, and the log must have it before GetRechnung runs.
void CPpg_Kosten::ShowBill(int period)
{
    if (!m_billLog)
        return;
    m_sortByProvider = m_sortBox->isChecked();
    m_billLog->SetSortByProvider(m_sortByProvider);
    // Worked out anew at the click, so a bill that runs to the present can hold connections which
    // the sum on the page does not include yet.
    const Period range = PeriodOf(period);
    // A long log takes a moment to read.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written = m_billLog->GetRechnung(range.from, range.to);
    // Restored before a possible message box, so the box does not appear under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!written)
        platform::MessageBox(this, BillFailureText(*m_billLog), KelpoStrings().GetString(kProgramTitle),
                             platform::MB_ICONERROR);
}

// Prefers the log's own reason and falls back to the general read error when it gives none.
std::string CPpg_Kosten::BillFailureText(const CRechnungsprotokoll& bill)
{
    const std::string text = bill.GetBillFailureText();
    return text.empty() ? kReadError : text;
}

// The dialog is a member and lives as long as the page; its settings were set in OnInitDialog, so
// only the sort order is handed over before each run.
void CPpg_Kosten::OnCustom()
{
    m_sortByProvider = m_sortBox->isChecked();
    m_custom.SetSortByProvider(m_sortByProvider);
    m_custom.DoModal();
}

void CPpg_Kosten::OnFreeMinutes()
{
    // An empty box gives an invalid value, which converts to a null pointer.
    auto* tarif = static_cast<CTarif*>(m_freeTarifs->currentData().value<void*>());
    if (!tarif)
        return;
    if (!tarif || !Sheet()->GetActiveProvider())
        return;
    // The dialog only borrows this adapter for its run. Declared first, it is destroyed after the
    // dialog.
    ControllerDialogs host(Sheet()->GetActiveProvider(), this);
    CDlgFreiminuten dialog(this);
    dialog.ShowForTarif(&host, tarif->GetId(), "");
}

// Stores the choice at once, without waiting for OnOK, in the form OnInitDialog reads back: "1"
// sorts by provider.
void CPpg_Kosten::OnSortClicked()
{
    m_sortByProvider = m_sortBox->isChecked();
    if (m_pSettings)
        m_pSettings->SetRechnungsTyp(m_sortByProvider ? "1" : "0");
}
