/*
 * Exports, imports or empties the cost log, and exports or imports the free-minute log, depending
 * on two check boxes and an action list. accept reads the boxes into the two export flags, which
 * also serve for import and deletion, and runs the chosen action; the dialog closes only if that
 * action returns true. Cost log data is read, merged and written here, while the free-minute log
 * is left to CTarifModul. SetSettings has to be called before an action can do its work, and
 * SetTarifModul before free minutes can be moved.
 */
#include "ui/DlgProtokoll.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/gui/ControlId.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "tariff/BillLogMerge.h"
#include "tariff/Protokoll.h"
#include "tariff/Rechnungsprotokoll.h"
#include "tariff/TarifModul.h"
#include "ui/DataExchange.h"
#include "ui/DialogHelp.h"
#include "ui/DirDialog.h"

namespace fs = std::filesystem;

namespace {

// String number of the title that the message boxes of export, import and deletion share.
constexpr int kTitle = 138;
constexpr char kBillLog[] = "rechnung.log";
constexpr char kFreeLog[] = "free.log";

// Returns false if the file cannot be opened, and then leaves the target untouched. An empty file
// is a success with empty bytes.
bool ReadWhole(const fs::path& file, std::string& bytes)
{
    // Binary mode keeps line ends as they are, so an exported log is a byte-for-byte copy.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

// Compares two folder names as text, ignoring case and trailing separators: "C:/Data/" and
// "c:/data" both become "c:/data". Both arguments are taken by value because they are changed for
// the comparison. Nothing is looked up on disk.
bool SameFolder(std::string a, std::string b)
{
    auto norm = [](std::string& s) {
        // The last remaining character is kept, so a lone "/" does not become an empty name.
        while (s.size() > 1 && (s.back() == '/' || s.back() == '\\'))
            s.pop_back();
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    norm(a);
    norm(b);
    return a == b;
}

}  // namespace

CDlgProtokoll::CDlgProtokoll(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Kostenprotokolle verwalten"));
    auto* group = new QGroupBox(QStringLiteral("Kostenprotokolle"), this);
    auto* row = new QHBoxLayout(group);
    auto* bill = WithControlId(new QCheckBox(QStringLiteral("Rechnung"), group), IDC_BILL);
    auto* free = WithControlId(new QCheckBox(QStringLiteral("Freiminuten"), group), IDC_FREE);
    m_actions = WithControlId(new QComboBox(group), IDC_ACTION);
    row->addWidget(bill);
    row->addWidget(free);
    row->addWidget(m_actions);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = WithControlId(new QPushButton(QStringLiteral("OK"), this), platform::IDOK);
    ok->setDefault(true);
    auto* close = WithControlId(new QPushButton(QStringLiteral("Abbrechen"), this), IDC_CLOSE);
    auto* help = WithControlId(new QPushButton(QStringLiteral("&Hilfe"), this), IDC_HELP);
    for (QPushButton* button : {ok, close, help})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    QObject::connect(free, &QCheckBox::clicked, this, [this] { OnFreeMinutesClicked(); });
    // This also fires while OnInitDialog clears and refills the list. That does no harm, as index
    // -1 and index 0 both just enable the free-minute box.
    QObject::connect(m_actions, &QComboBox::currentIndexChanged, this, [this] { OnActionChanged(); });
    QObject::connect(ok, &QPushButton::clicked, this, &CDlgProtokoll::accept);
    QObject::connect(close, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, this, [this] {
        if (m_pSettings)
            ShowHelpContext(m_pSettings->GetProgramFolder(), kHelpContext);
    });
}

// Defined here, where CRechnungsprotokoll is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
CDlgProtokoll::~CDlgProtokoll() = default;

// The dialog keeps the pointer, and so does the function given to the cost log, which asks for the
// data folder each time it is called. The settings must therefore outlive the dialog.
void CDlgProtokoll::SetSettings(CSettings* settings)
{
    m_pSettings = settings;
    m_billLog = std::make_unique<CRechnungsprotokoll>(CRechnungsprotokoll::DataFolderSource(
        [settings] { return settings ? settings->GetDataFolder() : std::string(); }));
}

// Initialises before each run, so a dialog object that is used again starts with all actions and
// no ticks.
int CDlgProtokoll::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void CDlgProtokoll::OnInitDialog()
{
    KelpoStrings().LocalizeDialog(this, "DlgProtokoll");
    // The list is rebuilt because the delete entry may have been removed in an earlier run. The
    // order is fixed: accept and OnActionChanged go by the index, not by the text.
    m_actions->clear();
    for (const char* action : {"Exportieren", "Importieren", "Löschen"})
        m_actions->addItem(QString::fromUtf8(action));
    m_actions->setCurrentIndex(0);
    // WriteCheckField is no click, so OnFreeMinutesClicked does not run here. The unticked
    // free-minute box and the full list of three have to be set together.
    WriteCheckField(this, IDC_BILL, false);
    WriteCheckField(this, IDC_FREE, false);
}

void CDlgProtokoll::ReadControls()
{
    m_exportBill = ReadCheckField(this, IDC_BILL);
    m_exportFreeMinutes = ReadCheckField(this, IDC_FREE);
}

// Keeps the list in step with the free-minute box: ticked means two actions, unticked three. The
// count tells whether the delete entry is present, so a repeated call neither removes nor adds it
// twice.
void CDlgProtokoll::OnFreeMinutesClicked()
{
    ReadControls();
    // The free-minute log can be saved and merged, never deleted here.
    if (m_actions->count() == 3 && m_exportFreeMinutes)
        m_actions->removeItem(2);
    else if (m_actions->count() == 2 && !m_exportFreeMinutes)
        m_actions->addItem(QStringLiteral("Löschen"));
    // Each click on the box returns to export, even if import was selected, so the index is valid
    // whatever happened to the last entry.
    m_actions->setCurrentIndex(0);
}

// The counterpart of OnFreeMinutesClicked: with deletion selected the free-minute box is locked,
// so the two cannot be combined from either side.
void CDlgProtokoll::OnActionChanged()
{
    FindControl(this, IDC_FREE)->setEnabled(m_actions->currentIndex() != 2);
}

// With neither box ticked there is nothing to do and the dialog closes as accepted. If an action
// fails or is cancelled, the dialog stays open with its choices for another try.
void CDlgProtokoll::accept()
{
    ReadControls();
    if (m_exportBill || m_exportFreeMinutes) {
        bool done = true;
        // The cases follow the order in which OnInitDialog adds the actions.
        switch (m_actions->currentIndex()) {
        case 0: done = ExportLogs(); break;
        case 1: done = ImportLogs(); break;
        case 2: done = DeleteBillLog(); break;
        default: break;
        }
        if (!done)
            return;
    }
    QDialog::accept();
}

// The log in the data folder takes precedence; if there is none, the path in the program folder is
// returned, whether or not a file exists there. The settings must be set, which the callers check
// first.
std::string CDlgProtokoll::LocalLogPath() const
{
    const fs::path data = fs::path(m_pSettings->GetDataFolder()) / kBillLog;
    if (fs::exists(data))
        return data.string();
    return (fs::path(m_pSettings->GetProgramFolder()) / kBillLog).string();
}

// A machine that never connected has no cost log yet: that is an empty log,
// as the sums and the bill read it, not a failure.
bool CDlgProtokoll::ReadLocalLog(std::string& bytes) const
{
    const fs::path path = LocalLogPath();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        bytes.clear();
        return true;
    }
    // False here means a log that exists but cannot be opened, which callers must not treat as
    // empty.
    return ReadWhole(path, bytes);
}

// Asks until the user picks a folder other than the program or data folder, or gives up. An empty
// result means cancelled; otherwise the path comes without a trailing separator.
std::string CDlgProtokoll::ChooseFolder(bool forExport)
{
    const std::string title = KelpoStrings().GetString(kTitle);
    for (;;) {
        CDirDialog picker;
        picker.m_title = forExport ? "Bitte Zielverzeichnis wählen" : "Bitte Quellverzeichnis wählen";
        if (!picker.Browse(this))
            return {};
        std::string folder = picker.m_path;
        // Both folders can hold the live cost log, so choosing one of them could make source and
        // target the same file. The picker opens again after the message.
        if (m_pSettings && (SameFolder(folder, m_pSettings->GetProgramFolder()) ||
                            SameFolder(folder, m_pSettings->GetDataFolder()))) {
            platform::MessageBox(this, "Quellverzeichnis gleich Zielverzeichnis sein", title, platform::MB_ICONERROR);
            continue;
        }
        // The messages join folder and file name with "/", so a separator at the end would appear
        // doubled.
        while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
            folder.pop_back();
        return folder;
    }
}

// Writes each ticked log to the chosen folder and reports each outcome. Returns false if the user
// cancels or a ticked log could not be written.
bool CDlgProtokoll::ExportLogs()
{
    if (!m_exportBill && !m_exportFreeMinutes)
        return true;
    if (!m_pSettings)
        return false;
    const std::string folder = ChooseFolder(true);
    if (folder.empty())
        return false;
    bool billDone = false, freeDone = false;
    if (m_exportBill) {
        std::string bytes;
        // If the local log cannot be read, the write is skipped, so an older copy in the target
        // folder is not replaced by nothing.
        billDone = ReadLocalLog(bytes) && platform::WriteFileAtomically(fs::path(folder) / kBillLog, bytes);
    }
    if (m_exportFreeMinutes && m_pTarifModul)
        freeDone = m_pTarifModul->ExportFreeLog(folder);
    const std::string title = KelpoStrings().GetString(kTitle);
    if (billDone && freeDone)
        platform::MessageBox(this, "Der Exportvorgang wurde erfolgreich abgeschlossen", title, platform::MB_OK);
    else if (billDone)
        platform::MessageBox(this, "Der Exportvorgang der Rechnung wurde erfolgreich abgeschlossen", title,
                             platform::MB_OK);
    else if (freeDone)
        platform::MessageBox(this, "Der Exportvorgang der Freiminuten wurde erfolgreich abgeschlossen", title,
                             platform::MB_OK);
    // A copy that failed must not pass for a saved one: say so and stay
    // open, so another folder can be chosen.
    const bool billFailed = m_exportBill && !billDone, freeFailed = m_exportFreeMinutes && !freeDone;
    // Success and failure are reported separately. With both boxes ticked and only the cost log
    // written, the user first sees the success for the bill and then the error for free.log, and
    // the dialog stays open.
    if (billFailed && freeFailed)
        platform::MessageBox(this,
                             "Die Dateien " + folder + "/" + kBillLog + " und " + folder + "/" + kFreeLog +
                                 " konnten nicht geschrieben werden",
                             title, platform::MB_ICONERROR);
    else if (billFailed || freeFailed)
        platform::MessageBox(this,
                             "Die Datei " + folder + "/" + (billFailed ? kBillLog : kFreeLog) +
                                 " konnte nicht geschrieben werden",
                             title, platform::MB_ICONERROR);
    // A log that was not ticked cannot count as failed.
    return !billFailed && !freeFailed;
}

// Takes the ticked logs from the chosen folder into the local ones. The outcomes are collected
// first and shown afterwards, one message for each kind, so several can follow one another.
bool CDlgProtokoll::ImportLogs()
{
    if (!m_exportBill && !m_exportFreeMinutes)
        return true;
    if (!m_pSettings)
        return false;
    const std::string folder = ChooseFolder(false);
    if (folder.empty())
        return false;
    const std::string title = KelpoStrings().GetString(kTitle);
    const fs::path sourceBill = fs::path(folder) / kBillLog;
    const fs::path sourceFree = fs::path(folder) / kFreeLog;
    bool billMissing = false, freeMissing = false, billDone = false, freeDone = false;
    std::string billError;
    if (m_exportBill) {
        std::string source;
        if (!ReadWhole(sourceBill, source)) {
            billMissing = true;
        } else {
            // An empty text means merged; anything else is the finished error message for the
            // user.
            billError = MergeBillLog(source, sourceBill.string());
            billDone = billError.empty();
        }
    }
    // Each log has its own outcome, and the user hears of both: a cost log
    // that could not be merged leaves the free minutes to be taken all the
    // same, and the other way round.
    bool freeDamaged = false, freeNotSaved = false;
    if (m_exportFreeMinutes) {
        if (!fs::exists(sourceFree)) {
            freeMissing = true;
        } else if (m_pTarifModul) {
            // The three results are kept apart because each leads to a different message: the
            // import worked, the source is damaged, or the local file could not be written.
            const CTarifModul::FreeLogImport imported = m_pTarifModul->ImportFreeLog(folder);
            freeDone = imported == CTarifModul::FreeLogImport::Done;
            freeDamaged = imported == CTarifModul::FreeLogImport::Unreadable;
            freeNotSaved = imported == CTarifModul::FreeLogImport::NotSaved;
        }
    }
    if (!billError.empty())
        platform::MessageBox(this, billError, title, platform::MB_ICONERROR);
    if (billMissing && freeMissing)
        platform::MessageBox(this,
                             "Die Dateien " + folder + "/" + kBillLog + " und " + folder + "/" + kFreeLog +
                                 " existieren nicht",
                             title, platform::MB_ICONERROR);
    else if (billMissing)
        platform::MessageBox(this, "Die Datei " + folder + "/" + kBillLog + " existiert nicht", title,
                             platform::MB_ICONERROR);
    else if (freeMissing)
        platform::MessageBox(this, "Die Datei " + folder + "/" + kFreeLog + " existiert nicht", title,
                             platform::MB_ICONERROR);
    if (billDone && freeDone)
        platform::MessageBox(this, "Der Importvorgang wurde erfolgreich abgeschlossen", title, platform::MB_OK);
    else if (billDone)
        platform::MessageBox(this, "Der Importvorgang der Rechnung wurde erfolgreich abgeschlossen", title,
                             platform::MB_OK);
    else if (freeDone)
        platform::MessageBox(this, "Der Importvorgang der Freiminuten wurde erfolgreich abgeschlossen", title,
                             platform::MB_OK);
    if (freeDamaged)
        platform::MessageBox(this, "Die Datei " + sourceFree.string() + " ist beschädigt und wurde nicht importiert",
                             title, platform::MB_ICONERROR);
    // Names the local file, not the source, since the writing failed there. The flag can only be
    // set when a tariff module is present, so the pointer is valid.
    if (freeNotSaved)
        platform::MessageBox(this,
                             "Die Datei " + m_pTarifModul->GetProtocolMap().LiveFile().string() +
                                 " konnte nicht geschrieben werden. Die Freiminuten wurden nicht importiert.",
                             title, platform::MB_ICONERROR);
    // Errors in merging, damage and a failed save keep the dialog open. A source file that does
    // not exist is reported above but does not count here.
    return billError.empty() && !freeDamaged && !freeNotSaved;
}

// Reads and checks everything before it writes, so each error return leaves the local log as it
// was.
std::string CDlgProtokoll::MergeBillLog(const std::string& source, const std::string& sourcePath)
{
    std::string local;
    if (!ReadLocalLog(local))
        return "Das vorhandene Rechnungsprotokoll kann nicht gelesen werden und wurde nicht verändert";
    std::vector<std::string> localRecords, sourceRecords;
    // A damaged log on either side would be merged into garbage: the local
    // log stays as it is.
    if (!SplitBillLog(source, sourceRecords))
        return "Die Datei " + sourcePath + " ist beschädigt und wurde nicht importiert";
    if (!SplitBillLog(local, localRecords))
        return "Das vorhandene Rechnungsprotokoll ist beschädigt und wurde nicht verändert";
    std::string merged;
    // The local records are moved into the merge and must not be used afterwards. The result is
    // joined with nothing in between, so whatever separates records has to be part of them.
    for (const std::string& record : MergeBillRecords(std::move(localRecords), sourceRecords))
        merged += record;
    // The result goes to the data folder even if the local log was read from the program folder.
    // From then on LocalLogPath finds the merged file first.
    const fs::path target = fs::path(m_pSettings->GetDataFolder()) / kBillLog;
    if (!platform::WriteFileAtomically(target, merged))
        return "Die Datei " + target.string() + " konnte nicht geschrieben werden";
    return {};
}

// Asks for confirmation first; a no returns false and leaves the dialog open.
bool CDlgProtokoll::DeleteBillLog()
{
    if (platform::MessageBox(this, "Möchten Sie die Rechnungsdaten wirklich löschen", "Löschen von Dateien bestätigen",
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;
    // accept also comes here when only the free-minute box is ticked, and then nothing is deleted.
    if (!m_exportBill || !m_pSettings)
        return true;
    // Emptied in place, as a truncation does: a log its owner made
    // read-only stays as it is, and so does one the user may not write.
    const fs::path path = fs::path(m_pSettings->GetDataFolder()) / kBillLog;
    std::error_code ec;
    // Only a clear answer that the file does not exist counts as already done. If the check itself
    // fails, Clear is tried and its failure reported.
    if (!fs::exists(path, ec) && !ec)
        return true;
    CProtokoll log;
    log.SetPath(path.string());
    if (!log.Clear()) {
        platform::MessageBox(this, "Die Rechnungsdaten in " + path.string() + " konnten nicht gelöscht werden",
                             KelpoStrings().GetString(kTitle), platform::MB_ICONERROR);
        return false;
    }
    return true;
}
