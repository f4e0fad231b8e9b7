// The main window's side of the dialer protection: its watches on the
// window's timers, the protected lists it loads and stores, and the
// warnings it opens on the desktop.
#include <QApplication>
#include <QMetaObject>
#include <QPoint>

#include "connection/ActiveProvider.h"
#include "foundation/Trace.h"
#include "platform/MessageBox.h"
#include "protection/DialerProtection.h"
#include "tariff/Tarif.h"
#include "ui/DialerProtectionSettings.h"
#include "ui/MainWindowTimers.h"
#include "ui/Vorlando2xDlg.h"
#include "ui/WarnAutostart.h"
#include "ui/WarnDialer.h"

namespace {

constexpr const char* kWarningCaption = "Dialerwarnung";
// The number the program leaves in its own entry while it is not dialing.
constexpr const char* kIdleOwnNumber = "0";
constexpr int kWarningCascadeStep = 32;

// Brings the open warning of this kind that shows the same thing to the
// front again; false when there is none. Not while a box or dialog of the
// program is open: the user works in it, and a key meant for it (Return)
// would answer the warning. The warning stays open where it is.
template <class Warning, class ShowsTheSame>
bool RaiseOpenWarning(const std::vector<QPointer<QDialog>>& warnings, ShowsTheSame showsTheSame)
{
    for (const QPointer<QDialog>& open : warnings)
        if (auto* shown = qobject_cast<Warning*>(open.data()); shown && showsTheSame(*shown)) {
            if (!QApplication::activeModalWidget()) {
                shown->raise();
                shown->activateWindow();
            }
            return true;
        }
    return false;
}

}  // namespace

void CVorlando2xDlg::LoadProtectionValues()
{
    m_settings.LoadDialerProtection();
    m_protection->LoadAutostartList();
    SetTimer(mainwnd::TIMER_CONNECTION_WATCH, mainwnd::kConnectionWatchFastMs);
}

void CVorlando2xDlg::LoadWatchedEntries()
{
    m_protection->LoadRasEntryList();
    SetTimer(mainwnd::TIMER_AUTOSTART_WATCH, mainwnd::kWatchFirstMs);
    SetTimer(mainwnd::TIMER_ENTRY_WATCH, mainwnd::kWatchFirstMs);
}

// Only a window that went through its initialisation has lists worth keeping.
void CVorlando2xDlg::StoreWatchedLists()
{
    if (m_initialised && m_protection)
        m_protection->StoreLists();
}

void CVorlando2xDlg::DoConnectionWatch()
{
    KillTimer(mainwnd::TIMER_CONNECTION_WATCH);
    if (m_protection)
        SetTimer(mainwnd::TIMER_CONNECTION_WATCH, m_protection->DoConnectionWatch());
}

void CVorlando2xDlg::DoRasEntryWatch()
{
    if (m_protection)
        m_protection->DoRasEntryWatch();
}

void CVorlando2xDlg::DoAutostartWatch()
{
    if (m_protection)
        m_protection->DoAutostartWatch();
}

void CVorlando2xDlg::PostToWindow(std::function<void()> job)
{
    // Queued calls to a window that is gone are dropped by Qt.
    QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
}

void CVorlando2xDlg::ShowDialerWarning(int kind, const std::string& entryName, const std::string& number,
                                       bool hungUp, HRASCONN handle)
{
    if (!m_protection)
        return;
    // The entry watch reports an entry at every run until the user decides
    // on it, and a dialer whose line was hung up dials the same number
    // again and again: the warning already open comes to the front again
    // instead of a copy piling up under it. A line that is still up keeps
    // a warning of its own, whose "Trennen" ends that line.
    const bool repeats = kind == CWarnDialer::kModeEntry || (kind == CWarnDialer::kModeConnection && hungUp);
    if (repeats && RaiseOpenWarning<CWarnDialer>(m_warnings, [&](const CWarnDialer& shown) {
            return shown.Shows(kind, entryName, number) && (kind == CWarnDialer::kModeEntry || shown.LineWasHungUp());
        }))
        return;
    auto* warning =
        new CWarnDialer(nullptr, kind, entryName, number, handle, hungUp, *m_protection, m_settings, GetSafeHwnd());
    // Above the main window too: a box or dialog of the program that closes
    // after the warning came up gives the focus back to the main window,
    // which would cover the warning.
    warning->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ShowWarning(warning);
}

void CVorlando2xDlg::ShowAutostartWarning(const std::vector<CAutostartValues>& entries)
{
    if (!m_protection)
        return;
    // Entries the user has not decided on come back at every run.
    if (RaiseOpenWarning<CWarnAutostart>(m_warnings,
                                         [&](const CWarnAutostart& shown) { return shown.Shows(entries); }))
        return;
    auto* warning = new CWarnAutostart(nullptr, entries, m_settings, *m_protection);
    warning->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ShowWarning(warning);
}

void CVorlando2xDlg::ShowWarning(QDialog* warning)
{
    // Warnings of one moment (a dialer makes its entry and dials it) would
    // all open at one place, each hiding the others, so that a click meant
    // for the one in front may answer another: each further one opens a
    // step below and to the right of the last one still open.
    std::erase_if(m_warnings, [](const QPointer<QDialog>& open) { return open.isNull(); });
    if (!m_warnings.empty() && m_warnings.back()->isVisible())
        warning->move(m_warnings.back()->pos() + QPoint(kWarningCascadeStep, kWarningCascadeStep));
    // Owned by no window, a warning would get no icon of its own: it is one
    // of ours and looks it, in its title bar and in the taskbar.
    warning->setWindowIcon(windowIcon());
    KeepWarning(warning);
    warning->show();
    warning->raise();
    warning->activateWindow();
}

void CVorlando2xDlg::KeepWarning(QDialog* warning)
{
    std::erase_if(m_warnings, [](const QPointer<QDialog>& open) { return open.isNull(); });
    m_warnings.emplace_back(warning);
}

void CVorlando2xDlg::CloseWarnings()
{
    for (QPointer<QDialog>& warning : m_warnings)
        delete warning.data();
    m_warnings.clear();
}

void CVorlando2xDlg::ShowBalloonHelp()
{
    traywindow::ShowOfferBalloon(m_settings, [this](const std::string& title, const std::string& body,
                                                    const std::string& link) { ShowTrayBalloon(title, body, link); });
}

void CVorlando2xDlg::ShowHangUpFailed(const std::string& text)
{
    platform::MessageBox(nullptr, text, kWarningCaption,
                         platform::MB_OK | platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
}

HRASCONN CVorlando2xDlg::OwnConnection()
{
    return m_pActiveProvider ? m_pActiveProvider->GetConnection()->GetRasConnHandle() : 0;
}

std::string CVorlando2xDlg::WatchedEntryName()
{
    return m_pActiveProvider ? m_pActiveProvider->GetRasEntryName() : std::string();
}

std::vector<std::string> CVorlando2xDlg::OwnNumbers()
{
    // The free tariff update dials the program's entry with the maker's number.
    std::vector<std::string> numbers = {kIdleOwnNumber, m_settings.GetDefaultTarifValues().phoneNumber,
                                        m_settings.GetFreeAccountNumber()};
    for (const auto& [id, tarif] : m_tarifModul.GetTarifList().GetTarifs())
        if (tarif)
            numbers.push_back(tarif->GetPhoneNumber());
    return numbers;
}

void CVorlando2xDlg::AddKnownRasEntry(const std::string& name, const std::string& number)
{
    if (m_protection)
        m_protection->AddKnownEntry(name, number);
}

std::vector<CAutostartValues>* CVorlando2xDlg::KnownAutostarts()
{
    return m_protection ? &m_protection->GetKnownAutostarts() : nullptr;
}

void CVorlando2xDlg::OpenDialerProtectionSettings(QWidget* parent)
{
    if (!m_protection)
        return;
    CDialerProtectionSettings settings(parent ? parent : this, m_pActiveProvider ? m_pActiveProvider->GetConnection() : nullptr,
                                       &m_settings, m_protection->GetKnownAutostarts(),
                                       m_protection->CurrentOwnEntries());
    settings.exec();
}
