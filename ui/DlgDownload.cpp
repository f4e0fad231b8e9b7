/*
 * Runs one tariff-file download inside a modal window. The first show event sets the texts and
 * starts a timer; its message leads to RunDownload, which transfers, validates and installs the
 * file in one synchronous pass, and the code it returns ends the dialog through done(). While the
 * transfer runs, m_transferring makes reject() hold the window open. The size, duration and
 * success members are filled on the way and stay readable after the dialog has ended, which is how
 * a speed test gets its figures.
 */
#include "ui/DlgDownload.h"

#include <filesystem>

#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "foundation/Settings.h"
#include "foundation/Trace.h"
#include "online/OnlineHost.h"
#include "online/ProgressControl.h"
#include "online/TarifUpdate.h"
#include "platform/Clock.h"
#include "platform/Internet.h"
#include "platform/Messages.h"
#include "platform/MessageBox.h"
#include "tariff/TarifFileAgeCheck.h"
#include "tariff/TarifModul.h"
#include "ui/DataExchange.h"
#include "ui/ServingProgressBar.h"

namespace {

constexpr int kFailedText = 5740;
constexpr int kFailedCaption = 5741;
constexpr int kFirewallText = 5742;
constexpr int kFirewallCaption = 5743;
constexpr int kFullRange = 117760;

// The literals in this file hold umlauts as UTF-8, so they are converted explicitly.
QString Q(const char* text) { return QString::fromUtf8(text); }

}  // namespace

CDlgDownload::CDlgDownload(QWidget* parent) : QDialog(parent), platform::MessageTarget(Kind::Child)
{
    setWindowTitle(Q("Vorlando Download"));
    // A progress window: it ends itself when the download is done.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_info1 = WithControlId(new QLabel(Q("Info1"), this), kInfo1);
    m_info2 = WithControlId(new QLabel(Q("Info 2"), this), kInfo2);
    m_progress = WithControlId(new QProgressBar(this), kProgress);
    m_progress->setTextVisible(false);
    // The speed test's second line is longer than the window is wide.
    m_info1->setWordWrap(true);
    m_info2->setWordWrap(true);
    // The wrapper works on the Qt bar, so the bar has to exist before it.
    m_bar = std::make_unique<ServingProgressBar>(m_progress);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_info1);
    layout->addWidget(m_info2);
    layout->addWidget(m_progress);
    setMinimumWidth(360);
}

// Defined here and not in the header: the unique_ptr needs the complete ServingProgressBar to
// delete it, and the header only declares that class.
CDlgDownload::~CDlgDownload() = default;

// Escape and the window's close request both arrive here. OnTimer ends the dialog through done(),
// which does not pass this check, so a finished download can close the window in any case.
void CDlgDownload::reject()
{
    if (m_transferring && !platform::TransfersEnded())
        return;
    QDialog::reject();
}

int CDlgDownload::DoModal()
{
    // RunDownload yields IDOK, IDCANCEL or a value from 100 up, so Qt's Rejected (0) can only come
    // from reject().
    const int result = exec();
    // Closed before the download ran: nothing was installed.
    return result == QDialog::Rejected ? platform::IDCANCEL : result;
}

void CDlgDownload::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for instance after minimising. Together
    // with m_initialised this keeps the start timer from being set a second time, which would run
    // another download.
    if (!event->spontaneous() && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CDlgDownload::SetInfo(const QString& first, const QString& second)
{
    m_info1->setText(first);
    m_info2->setText(second);
    // A longer text takes more lines: the window grows to show them.
    adjustSize();
}

void CDlgDownload::Box(const std::string& text, const std::string& caption, uint32_t flags)
{
    platform::MessageBox(this, text, caption, flags);
}

void CDlgDownload::OnInitDialog()
{
    // Without an update object the dialog keeps its built-in texts and the timer still starts;
    // RunDownload then gives up with IDCANCEL.
    CSettings* settings = m_pTarifUpdate ? m_pTarifUpdate->GetSettings() : nullptr;
    if (settings)
        settings->GetStrings().LocalizeDialog(this, "DlgDownload");
    // From here on the texts are set after the localisation, so they replace whatever it put into
    // these labels.
    m_info2->clear();
    if (m_testMode) {
        setWindowTitle(Q("Test der Übertragungsgeschwindigkeit"));
        m_info1->setText(Q("Download der Testdaten ..."));
    } else {
        SetInfo(Q("Einen Moment bitte, Ihre Vorlando-"), Q("Tarife werden gerade aktualisiert."));
    }
    m_progress->setRange(0, kFullRange);
    m_progress->setValue(0);
    // This still runs inside the show event. A transfer started directly from here would block
    // before the window had been painted.
    SetTimer(kStartTimer, kStartDelayMs);
}

platform::LRESULT CDlgDownload::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM)
{
    if (msg == platform::WM_TIMER && wParam == kStartTimer)
        OnTimer();
    return 0;
}

void CDlgDownload::OnTimer()
{
    // Stopped before anything else: the timer repeats, and the window handles messages during the
    // transfer, so a further tick would start a second download inside the first.
    KillTimer(kStartTimer);
    m_success = 0;
    if (m_testMode)
        SetInfo(Q("Download der Testdaten ... Bitte warten."),
                Q("In wenigen Augenblicken erhalten Sie die Auswertung der Übertragungsgeschwindigkeiten."));
    else
        SetInfo(Q("Einen Moment bitte, Ihre Vorlando-"), Q("Tarife werden gerade aktualisiert."));
    done(RunDownload());
}

// Gets its result in three stages: transfer, check of size and content, installation. A transfer
// exception leaves early with 100 plus its code; otherwise the result is IDOK only if the new file
// was put in place.
int CDlgDownload::RunDownload()
{
    if (!m_pTarifUpdate || !m_pTarifUpdate->GetSettings() || !m_pTarifUpdate->GetActiveProvider())
        return platform::IDCANCEL;
    CSettings& settings = *m_pTarifUpdate->GetSettings();
    OnlineHost& host = *m_pTarifUpdate->GetActiveProvider();
    KelpoStrings& strings = settings.GetStrings();

    const std::string target = m_pTarifUpdate->GetDataFolder() + "/" + CTarifUpdate::kDownloadFile;
    std::string url = settings.GetUrlTarifeUpdate();
    settings.BuildReportQuery(url, 0);
    std::error_code ec;
    // A file left from an earlier run must not pass the size check below as this run's download. A
    // failed removal is ignored, since the error goes into ec and does not throw.
    std::filesystem::remove(target, ec);
    // Taken before the transfer: the check further down judges the connection as it was at the
    // start, not as it is afterwards.
    const bool connected = host.GetConnectionState(-1) == 1;

    const uint64_t start = platform::clock::TickCount64();
    TraceMessage("TarifDownload: %s -> %s", url.c_str(), target.c_str());
    bool transferred = false;
    m_bar->SetHost(&host);
    m_transferring = true;
    // -1 means that no exception came. Code 0 is a transfer error like the others and gives the
    // result 100.
    int transferError = -1;
    try {
        transferred = m_pTarifUpdate->DownloadFile(url, target, 0, m_bar.get());
    } catch (const CHttpTransferException& e) {
        transferError = e.GetError();
    }
    m_transferring = false;
    if (transferError >= 0) {
        // Ending: the program is on its way out, a warning would only hold it.
        // A line that went meanwhile says nothing of a firewall.
        const CTarifFileAgeCheck age(settings.GetTariffThreshold(), m_pTarifUpdate->GetDataFolder());
        // With fresh tariff data and outside test mode no box appears at all; the failure then
        // shows only in the result code. In test mode the firewall text takes precedence over the
        // plain failure text when the data is old.
        if (!m_bar->EndedFromOutside() && !age.IsFresh())
            Box(strings.GetString(kFirewallText), strings.GetString(kFirewallCaption),
                platform::MB_ICONEXCLAMATION | platform::MB_SYSTEMMODAL);
        else if (!m_bar->EndedFromOutside() && m_testMode)
            // The user waits for a measurement: a speed test that could not
            // download says so, as one whose file came too small does.
            Box(strings.GetString(kFailedText), strings.GetString(kFailedCaption), platform::MB_ICONEXCLAMATION);
        // Kept clear of IDOK and IDCANCEL: error 3 ends the dialog with 103.
        return 100 + transferError;
    }

    bool installed = false;
    int validation = -1;
    bool installFailed = false;
    if (transferred && connected && CTarifUpdate::IsLargeEnough(target)) {
        // In milliseconds, from before the request to after the size check, so setting up the
        // transfer counts towards the measured time.
        m_durationMs = static_cast<double>(platform::clock::TickCount64() - start);
        const uint64_t size = std::filesystem::file_size(target, ec);
        // Split into two halves that GetFileSize joins again: 5,000,000,000 bytes give high 1 and
        // low 705,032,704.
        m_sizeLow = static_cast<uint32_t>(size);
        m_sizeHigh = static_cast<uint32_t>(size >> 32);
        // Set before the validation: it says that a large enough file arrived, not that it was
        // installed. GetSuccess() can therefore be true although the dialog ends with IDCANCEL.
        m_success = 1;
        CTarifModul* modul = host.GetTarifModul();
        // 2 means the file is not to be installed, and a missing engine counts as that too, which
        // is why modul needs no null check below. 0 lets the engine reload at once; other values
        // install the file for the next program start. Test mode goes through the same steps and
        // only leaves out texts and boxes.
        validation = modul ? modul->ValidateTariffFile(target) : 2;
        if (validation != 2) {
            if (!m_pTarifUpdate->InstallTarifFile()) {
                installFailed = true;
            } else if (validation == 0) {
                if (!m_testMode)
                    m_info1->setText(Q("Tarifmodell wird neu berechnet ... Bitte warten"));
                // Only after InstallTarifFile has succeeded, so that the engine does not reload
                // while the old file is still in place.
                modul->ReloadAndCheckPrice();
                installed = true;
            } else {
                if (!m_testMode) {
                    TraceMessage("Download der TARIF.DAT erfolgreich, Tarifdaten erst bei Neustart verfügbar");
                    Box("Tarifdatei wurde erfolgreich geladen!\nDie neuen Tarife stehen beim nächsten Programmstart zur "
                        "Verfügung",
                        "Hinweis", platform::MB_ICONEXCLAMATION);
                }
                installed = true;
            }
        }
    }

    if (m_success) {
        TraceMessage("Download der TARIF.DAT erfolgreich");
        // The file in use stays as it was when the new one could not take its place.
        if ((validation == 2 || installFailed) && !m_testMode)
            Box("Tarifdaten konnten nicht erfolgreich\naktualisiert werden!", "Fehler", platform::MB_ICONEXCLAMATION);
    } else {
        TraceMessage("Download der TARIF.DAT fehlgeschlagen");
        // Nothing is reported when transfers have been ended for the whole program: a box would
        // hold up its exit.
        if (!platform::TransfersEnded())
            Box(strings.GetString(kFailedText), strings.GetString(kFailedCaption), platform::MB_ICONEXCLAMATION);
    }
    return installed ? platform::IDOK : platform::IDCANCEL;
}
