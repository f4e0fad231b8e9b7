/*
 * Builds the warning about a suspicious connection or a new phone-book entry and carries out the
 * user's choice. The constructor creates all controls for both modes, and OnInitDialog then fills
 * the texts and hides the buttons that do not fit the mode. Each choice acts on the protection,
 * the settings or the phone book first and then calls reject(), so the dialog's result does not
 * tell which button was pressed. Only hanging up ends later, in a callback that may find the
 * window gone. Protection and settings are references and must outlive the window.
 */
#include "ui/WarnDialer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "brindl/UT_RAS.h"
#include "foundation/Settings.h"
#include "foundation/gui/SkinKit.h"
#include "foundation/gui/SkinMagicTools.h"
#include "platform/MessageBox.h"
#include "platform/Messages.h"
#include "protection/DialerProtection.h"
#include "protection/ProtectionTexts.h"
#include "ui/DataExchange.h"

namespace {

constexpr int kConnectionText = 5646;
constexpr int kEntryText = 5647;
constexpr int kHangUpFailedString = 5657;
constexpr const char* kWarningCaption = "Dialerwarnung";
// NotifyMainWindow sends these two together, and the main window has to react to the same pair.
constexpr platform::UINT kAppNotify = 0x4C9;
constexpr platform::WPARAM kNotifyOffer = 1241;
constexpr int kForegroundDelayMs = 500;

}  // namespace

CWarnDialer::CWarnDialer(QWidget* parent, int mode, const std::string& entryName, const std::string& number,
                         HRASCONN handle, bool hungUp, protection::DialerProtection& protection, CSettings& settings,
                         platform::HWND mainWindow)
    : QDialog(parent),
      m_mode(mode),
      m_entryName(entryName),
      m_number(number),
      m_handle(handle),
      m_hungUp(hungUp),
      m_protection(protection),
      m_settings(settings),
      m_mainWindow(mainWindow)
{
    setModal(false);
    setWindowTitle(QStringLiteral("Änderungen der Netzwerkverbindungen"));

    auto* logo = WithControlId(new QLabel(this), IDC_LOGO);
    auto* text = WithControlId(new QLabel(this), IDC_TEXT);
    text->setWordWrap(true);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("DFÜ-Verbindung:"), this), 0, 0);
    fields->addWidget(WithControlId(new QLabel(this), IDC_ENTRY), 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Einwahl-Rufnummer:"), this), 1, 0);
    fields->addWidget(WithControlId(new QLabel(this), IDC_NUMBER), 1, 1);
    fields->setColumnStretch(1, 1);

    auto* ignore = WithControlId(new QPushButton(QStringLiteral("Ignorieren"), this), IDC_IGNORE);
    auto* hangUp = WithControlId(new QPushButton(QStringLiteral("Trennen"), this), IDC_HANGUP);
    auto* once = WithControlId(new QPushButton(QStringLiteral("Einmalig zulassen"), this), IDC_ALLOW_ONCE);
    auto* always = WithControlId(new QPushButton(QStringLiteral("Immer zulassen"), this), IDC_ALLOW_ALWAYS);
    auto* remove = WithControlId(new QPushButton(QStringLiteral("DFÜ-Verbindung löschen"), this), IDC_DELETE_ENTRY);
    // Enter ignores: a key pressed by chance must not allow a dialer.
    ignore->setDefault(true);
    ignore->setAutoDefault(true);
    // With autoDefault left on, whichever of these had the focus would take Enter over from
    // "Ignorieren".
    for (QPushButton* button : {hangUp, once, always, remove})
        button->setAutoDefault(false);
    connect(ignore, &QPushButton::clicked, this, &CWarnDialer::OnIgnore);
    connect(hangUp, &QPushButton::clicked, this, &CWarnDialer::OnHangUp);
    connect(once, &QPushButton::clicked, this, &CWarnDialer::OnAllowOnce);
    connect(always, &QPushButton::clicked, this, &CWarnDialer::OnAllowAlways);
    connect(remove, &QPushButton::clicked, this, &CWarnDialer::OnDeleteEntry);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {ignore, hangUp, once, remove, always})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logo);
    layout->addWidget(text);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    // Comes last because OnInitDialog looks the controls up by their ids and relies on finding
    // each one.
    OnInitDialog();
}

void CWarnDialer::OnInitDialog()
{
    SkinMagicTools::AlignControlToSkin(this, IDC_LOGO, "Logo", 1, 4);
    m_settings.GetStrings().LocalizeDialog(this, "WarnDialer");
    skinkit::DrawObject(FindControl(this, IDC_LOGO), "Logo", "Vorlando");

    // Set after LocalizeDialog, so the entry name and number stand whatever the localisation wrote
    // into the labels.
    qobject_cast<QLabel*>(FindControl(this, IDC_ENTRY))->setText(QString::fromStdString(m_entryName));
    qobject_cast<QLabel*>(FindControl(this, IDC_NUMBER))->setText(QString::fromStdString(m_number));
    if (m_hungUp)
        FindControl(this, IDC_HANGUP)->setEnabled(false);
    // A new entry has no line to end: the user sees ignore, delete and always allow. A connection
    // offers ignore, hang up, allow once and always allow.
    const bool entryMode = m_mode == kModeEntry;
    FindControl(this, IDC_DELETE_ENTRY)->setVisible(entryMode);
    FindControl(this, IDC_HANGUP)->setVisible(!entryMode);
    FindControl(this, IDC_ALLOW_ONCE)->setVisible(!entryMode);
    const std::string text = m_settings.GetStrings().GetString(entryMode ? kEntryText : kConnectionText);
    qobject_cast<QLabel*>(FindControl(this, IDC_TEXT))->setText(QString::fromStdString(text));

    // Brings the window to the front a second time, half a second after it was built. With this as
    // the context object, Qt drops the call if the window is deleted before then.
    QTimer::singleShot(kForegroundDelayMs, this, [this] {
        raise();
        activateWindow();
    });
}

void CWarnDialer::NotifyMainWindow()
{
    // Does nothing in entry mode, so OnAllowAlways can call it without asking for the mode.
    if (m_mode == kModeConnection && m_mainWindow)
        platform::SendMessage(m_mainWindow, kAppNotify, kNotifyOffer, 0);
}

void CWarnDialer::OnIgnore() { reject(); }

void CWarnDialer::OnHangUp()
{
    // Keeps a second click from starting another hang-up while the first is still pending. The
    // callback enables the button again on failure.
    FindControl(this, IDC_HANGUP)->setEnabled(false);
    // The other buttons still work while the hang-up runs, so the window may be deleted before the
    // result comes. The QPointer is null then and the result is dropped.
    QPointer<CWarnDialer> self(this);
    m_protection.HangUpAsync(m_handle, [self](bool hungUp) {
        if (!self)
            return;
        if (hungUp) {
            self->reject();
            return;
        }
        FindControl(self.data(), IDC_HANGUP)->setEnabled(true);
        platform::MessageBox(self.data(),
                             protection::FormatHangUpFailed(self->m_settings.GetStrings().GetString(kHangUpFailedString),
                                                            self->m_entryName, self->m_number),
                             kWarningCaption, platform::MB_OK | platform::MB_ICONWARNING);
    });
}

void CWarnDialer::OnAllowOnce()
{
    m_protection.AllowOnce(m_entryName);
    NotifyMainWindow();
    reject();
}

void CWarnDialer::OnAllowAlways()
{
    // The new text is built from the entries already allowed plus this name and number, so earlier
    // permissions go into the value that is stored.
    protection::StoreProtected(m_settings, "ValidRasEntries",
                               protection::AlwaysAllowText(m_entryName, m_number, m_settings.GetValidRasEntries()),
                               &CSettings::SetValidRasEntries);
    NotifyMainWindow();
    if (m_mode == kModeEntry)
        m_protection.TakePresentRasEntriesAsKnown(false);
    reject();
}

void CWarnDialer::OnDeleteEntry()
{
    CUT_RAS ras;
    // ras is destroyed when this method returns; without this setting its destructor could end a
    // connection, though only an entry is to be deleted.
    ras.SetHangUpOnDestroy(false);
    // Zero means deleted. After a failure the known entries stay as they were, and the window
    // closes all the same.
    if (ras.DeleteEntry(m_entryName.c_str()) == 0 && m_mode == kModeEntry)
        m_protection.TakePresentRasEntriesAsKnown(false);
    reject();
}

void CWarnDialer::done(int result)
{
    QDialog::done(result);
    // Deferred because the call may come from a button's click, and the button belongs to this
    // window.
    deleteLater();
}
