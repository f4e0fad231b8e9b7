/*
 * Offers a free tariff update in a modal dialog, dials the free account when the user agrees, then
 * downloads and installs the data over that line. OnYes leads to StartDial. The dial's progress
 * comes back as window messages through WindowProc and OnRasMessage, which wait, offer a retry or
 * go on to DownloadTariff. m_accepted stops a second start from the button, and m_transferring
 * shuts out dial messages and closing while the download serves events. StartDial, OnDialFailed
 * and DownloadTariff finish with Accepted even when nothing was installed, so IDOK does not mean
 * success.
 */
#include "ui/FreeTariffUpdateDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "connection/ActiveProvider.h"
#include "connection/RasDialHelper.h"
#include "foundation/KelpoStrings.h"
#include "foundation/Settings.h"
#include "foundation/SystemTime.h"
#include "foundation/Trace.h"
#include "foundation/gui/ControlId.h"
#include "foundation/gui/DialogFont.h"
#include "foundation/gui/WrappingLabel.h"
#include "ui/DataExchange.h"
#include "ui/ServingProgressBar.h"
#include "online/TarifUpdate.h"
#include "online/TransferExceptions.h"
#include "platform/Internet.h"
#include "platform/MessageBox.h"
#include "tariff/Zuordnung.h"

namespace {

// Pairs of dial state and string id for the status line: state 5 shows text 5750. A state that is
// not listed leaves the text and the bar as they are.
constexpr int kStates[][2] = {{0, 5746}, {1, 5747}, {2, 5753}, {3, 5752}, {5, 5750}, {14, 5751}, {19, 5749}};
// Kept out of the table because it makes OnRasState return 1, which starts the download, where a
// listed state returns 0.
constexpr int kConnected = 0x2000;
// Added to the bar for each recognised state: the seven listed ones and the connected one, each
// seen once, bring it to 40 of 100.
constexpr int kStep = 5;

}  // namespace

FreeTariffUpdateDlg::FreeTariffUpdateDlg(QWidget* parent, CSettings* settings, CActiveProvider* provider)
    : QDialog(parent), m_pSettings(settings), m_pActiveProvider(provider)
{
    // Without a provider both pointers stay null, and StartDial then closes the dialog instead of
    // dialling.
    if (m_pActiveProvider) {
        m_pRasEntry = m_pActiveProvider->GetRasEntry();
        m_pRas = m_pActiveProvider->GetConnection();
    }
    // Must follow the block above, since the helper is given the two pointers fetched there.
    m_helper = std::make_unique<CRasDialHelper>(m_pSettings, m_pRasEntry, m_pRas);
    setWindowTitle(QStringLiteral("Kostenlose Tarif-Aktualisierung"));
    setFont(QFont(kShellDialogFace, 8));
    auto* offer = WithControlId(new WrappingLabel(this), IDC_OFFER);
    m_progress = WithControlId(new QProgressBar(this), IDC_PROGRESS);
    m_progress->setTextVisible(false);
    m_progress->hide();
    m_status = WithControlId(new QLabel(this), IDC_STATUS);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // The ids on both buttons are what DownloadTariff uses to find and disable them.
    auto* yes = WithControlId(new QPushButton(QStringLiteral("Ja"), this), platform::IDOK);
    yes->setDefault(true);
    auto* no = WithControlId(new QPushButton(QStringLiteral("Nein"), this), platform::IDCANCEL);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(offer);
    layout->addWidget(m_progress);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    QObject::connect(yes, &QPushButton::clicked, this, [this] { OnYes(); });
    QObject::connect(no, &QPushButton::clicked, this, &QDialog::reject);
}

FreeTariffUpdateDlg::~FreeTariffUpdateDlg()
{
    // Covers every way out, including "Nein" or closing in the middle of a dial. After a
    // successful download the line has been hung up once already.
    if (m_pRas)
        m_pRas->HangUp();
}

int FreeTariffUpdateDlg::DoModal()
{
    // Runs before exec, so the texts and the size are settled when the window appears.
    OnInitDialog();
    return exec() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
}

void FreeTariffUpdateDlg::OnInitDialog()
{
    KelpoStrings strings;
    strings.LocalizeDialog(this, "FreeTariffUpdateDlg");
    m_progress->setRange(0, 100);
    const int days = m_pSettings ? m_pSettings->GetFreeTariffUpdateThreshold() : 0;
    char text[2048];
    // The localised string is itself the printf format: each translation may hold one conversion
    // at most, for an int. Text beyond 2047 bytes is cut.
    std::snprintf(text, sizeof text, strings.GetString(5756).c_str(), days);
    static_cast<QLabel*>(FindControl(this, IDC_OFFER))->setText(QString::fromStdString(text));
    FitToWrappedTexts(this, 460);
}

void FreeTariffUpdateDlg::SetStatus(const std::string& text) { m_status->setText(QString::fromStdString(text)); }

void FreeTariffUpdateDlg::OnYes()
{
    // A second press (Return twice) would dial over the dial under way.
    if (m_accepted)
        return;
    m_accepted = true;
    m_progress->show();
    // The bar and the status line come in below the offer: the window grows
    // by them, or the offer's last lines were cut off.
    FitToWrappedTexts(this, width());
    // Paints the grown window at once, before the dial call takes the thread.
    repaint();
    StartDial();
}

void FreeTariffUpdateDlg::StartDial()
{
    // Nothing can be dialled without all three, so the dialog closes without a message.
    if (!m_pRasEntry || !m_pRas || !m_pSettings) {
        done(QDialog::Accepted);
        return;
    }
    m_progress->setValue(0);
    // Zero only means that the dial has begun. Whether it connects is learned later, from the
    // messages that reach OnRasMessage.
    const int started = m_helper->DialCheck(GetSafeHwnd(), m_pSettings->GetDefaultDFUDeviceName(),
                                            m_pSettings->GetDefaultDFUDeviceTyp(), m_pSettings->GetFreeAccountNumber(),
                                            m_pSettings->GetFreeAccountUserName(),
                                            m_pSettings->GetFreeAccountPassword());
    // A dial that does not even start is a failed one: the user is asked again.
    if (started != 0)
        OnDialFailed();
}

int FreeTariffUpdateDlg::OnRasState(platform::WPARAM value)
{
    if (!m_pRasEntry || !m_pRas || !m_pSettings)
        return -1;
    // The low word is the state and the high word the error: 0x02A80005 gives state 5 and error
    // 680. An error other than 0 fails the dial whatever the state is.
    const int state = static_cast<int>(value & 0xFFFF);
    const int error = static_cast<int>((value >> 16) & 0xFFFF);
    TraceMessage("Free Tariff update Einwahl: rasconnstate: %d, error: %d", state, error);
    if (error != 0)
        return -1;
    KelpoStrings strings;
    for (const auto& [from, text] : kStates) {
        if (state == from) {
            SetStatus(strings.GetString(text));
            // Held at the maximum, because a state that is reported again adds its step again.
            m_progress->setValue(std::min(m_progress->maximum(), m_progress->value() + kStep));
            TraceMessage("Free Tariff update Einwahl: state = %d; %s", state, "");
            return 0;
        }
    }
    if (state == kConnected) {
        SetStatus(strings.GetString(5752));
        m_progress->setValue(std::min(m_progress->maximum(), m_progress->value() + kStep));
        return 1;
    }
    TraceMessage("Free Tariff update Einwahl: state = %d; %s", state, "");
    return 0;
}

void FreeTariffUpdateDlg::reject()
{
    // DownloadTariff is still on the stack during a transfer, with locals that use this dialog.
    // Outside a transfer closing is allowed, even while dialling.
    if (m_transferring && !platform::TransfersEnded())
        return;
    QDialog::reject();
}

void FreeTariffUpdateDlg::OnRasMessage(platform::WPARAM value)
{
    // A line that goes while the transfer waits ends the transfer, and
    // with it the offer; nothing is dialled again under the transfer.
    if (m_transferring)
        return;
    // A result of 0 needs no action: the next dial message decides.
    const int result = OnRasState(value);
    if (result == -1)
        OnDialFailed();
    else if (result == 1)
        DownloadTariff();
}

void FreeTariffUpdateDlg::OnDialFailed()
{
    // The line is closed before the question, so a retry starts afresh. If that dial does not
    // start either, StartDial calls this method again, and the question returns until the user
    // declines or a dial gets under way.
    if (m_pRas)
        m_pRas->HangUp();
    KelpoStrings strings;
    if (platform::MessageBox(this, strings.GetString(231), strings.GetString(232), platform::MB_YESNO) ==
        platform::IDYES)
        StartDial();
    else
        done(QDialog::Accepted);
}

void FreeTariffUpdateDlg::DownloadTariff()
{
    // The pointers are used unchecked here: OnRasMessage calls this only after OnRasState returned
    // 1, which needs the entry, the line and the settings, and the first two are set only with a
    // provider.
    CTarifUpdate update(&m_pActiveProvider->GetOnlineHost());
    update.SetProgressCallback([this](int, intptr_t, const std::string& text) { SetStatus(text); },
                               reinterpret_cast<intptr_t>(this));
    ServingProgressBar bar(m_progress, &m_pActiveProvider->GetOnlineHost());
    // The window serves its events while the transfer waits: its buttons
    // would dial again or close it under the transfer.
    m_transferring = true;
    for (int button : {platform::IDOK, platform::IDCANCEL})
        FindControl(this, button)->setEnabled(false);
    auto download = [&] {
        try {
            // The first try carries on from where the dial left the bar; a retry starts from 0, as
            // the loop below resets it.
            return update.DownloadTarif(&bar, "", m_progress->value());
        } catch (const CHttpTransferException&) {
            // Turned into an ordinary failure, so that both kinds end in the same retry question.
            // Other exceptions pass through.
            return false;
        }
    };
    bool installed = download();
    KelpoStrings strings;
    while (!installed) {
        // Ending, or the line gone: asking whether to try again would only
        // hold the end, or try on no line.
        if (bar.EndedFromOutside() ||
            platform::MessageBox(this, strings.GetString(5754), strings.GetString(5755), platform::MB_YESNO) !=
                platform::IDYES)
            break;
        m_progress->setValue(0);
        installed = download();
    }
    m_transferring = false;
    if (installed) {
        // Reached only after an install, so a failed or declined download does not count here as
        // today's check.
        m_pSettings->SetCheckTarif(CSystemTime::GetTodayText());
        m_pSettings->SetCurrentTarif(m_pSettings->GetTarifDate());
        if (CZuordnung* assignments = m_pActiveProvider->GetZuordnung())
            assignments->Load();
        // The line has served its purpose. When nothing was installed, the destructor hangs up
        // instead.
        m_pRas->HangUp();
    }
    done(QDialog::Accepted);
}

platform::LRESULT FreeTariffUpdateDlg::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM)
{
    // Only the dial message is acted on. The result is 0 for every message, so a sender cannot
    // tell whether it was handled.
    if (msg == CUT_RAS::mg_nDefaultRasMsg) {
        OnRasMessage(wParam);
        return 0;
    }
    return 0;
}
