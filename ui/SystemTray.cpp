/*
 * Keeps an icon in the notification area and turns mouse notices on it into a pop-up menu or a
 * restore request for a target window. Create fills the record m_nid, adds the icon and builds the
 * menu; later changes edit that same record and send it with flags naming the changed part. Menu
 * choices reach the target as posted command messages. m_enabled tells whether the icon was
 * accepted, m_hidden whether it is withdrawn for a while, and the calls that change the icon check
 * them first.
 */
#include "ui/SystemTray.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "platform/Messages.h"
#include "platform/OsVersion.h"

namespace {

// The menu resources: one pop-up each; only whether "Verbindung trennen"
// can be chosen differs.
std::unique_ptr<QMenu> LoadTrayMenu(platform::UINT id)
{
    // The icon's id also chooses the menu. Another id gives none, so every use of m_menu has to
    // allow for null.
    if (id != CSystemTray::kMenuDisconnected && id != CSystemTray::kMenuConnected)
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction* disconnect = menu->addAction(QStringLiteral("Verbindung trennen"));
    // The command number travels in the action's data, where Create and FindCommand read it back.
    disconnect->setData(CSystemTray::kCommandDisconnect);
    disconnect->setEnabled(id == CSystemTray::kMenuConnected);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Wiederherstellen"))->setData(CSystemTray::kCommandRestore);
    menu->addAction(QStringLiteral("Beenden"))->setData(CSystemTray::kCommandQuit);
    return menu;
}

// Separators are passed over because their empty data reads as 0 and would match a search for
// command 0.
QAction* FindCommand(QMenu& menu, platform::UINT command)
{
    for (QAction* action : menu.actions())
        if (!action->isSeparator() && action->data().toUInt() == command)
            return action;
    return nullptr;
}

}  // namespace

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray()
{
    // The watch's callback holds this object's pointer, so it ends before anything else is torn
    // down.
    if (m_areaWatch)
        tray::UnwatchArea(m_areaWatch);
    RemoveIcon();
    m_menu.reset();
}

bool CSystemTray::Create(QWidget* target, platform::MessageTarget* parent, platform::UINT callbackMessage,
                         const std::string& tip, const QIcon& icon, platform::UINT id)
{
    if (platform::GetOsVersion().major < 4) {
        m_enabled = false;
        return false;
    }
    m_target = target;
    // Only a widget that is also a message target has a handle to post to; for another one the
    // handle stays empty.
    const auto* targetWindow = dynamic_cast<const platform::MessageTarget*>(target);
    m_targetHwnd = targetWindow ? targetWindow->GetSafeHwnd() : platform::HWND{};

    m_nid = tray::NOTIFYICONDATA{};
    // Without a parent the icon's notices are addressed to this object, whose WindowProc takes
    // them.
    m_nid.hWnd = parent ? parent->GetSafeHwnd() : GetSafeHwnd();
    m_nid.uID = id;
    m_nid.hIcon = icon;
    m_nid.uFlags = tray::NIF_MESSAGE | tray::NIF_ICON | tray::NIF_TIP;
    m_nid.uCallbackMessage = callbackMessage;
    m_nid.szTip = tray::CutTip(tip);
    m_enabled = tray::Shell_NotifyIcon(tray::NIM_ADD, m_nid);

    m_menu = LoadTrayMenu(id);
    for (QAction* action : m_menu ? m_menu->actions() : QList<QAction*>{})
        if (!action->isSeparator())
            QObject::connect(action, &QAction::triggered, m_menu.get(),
                             [this, command = action->data().toUInt()] { SendCommand(command); });
    m_balloon.Initialize(GetSafeHwnd(), id);
    m_balloon.SetClickTarget(m_targetHwnd);
    // A second Create keeps the watch it already has.
    if (m_enabled && !m_areaWatch)
        m_areaWatch = tray::WatchArea([this](bool available) { OnAreaChanged(available); });
    return m_enabled;
}

// The panel that holds the notification area has ended: a target hidden
// behind the icon would be out of the user's reach, so it comes back
// minimised, as it goes without a notification area. The icon stays; the
// desktop shows it again once a panel is back.
void CSystemTray::OnAreaChanged(bool available)
{
    // Does nothing while the target is visible, or while the icon was withdrawn by HideIcon.
    if (available || !m_enabled || m_hidden || !m_target || m_target->isVisible())
        return;
    m_target->showMinimized();
}

void CSystemTray::RemoveIcon()
{
    // Window and id are enough to name the icon. It is sent whether or not an icon was added.
    tray::NOTIFYICONDATA data;
    data.hWnd = m_nid.hWnd;
    data.uID = m_nid.uID;
    tray::Shell_NotifyIcon(tray::NIM_DELETE, data);
    m_enabled = false;
}

void CSystemTray::HideIcon()
{
    if (!m_enabled || m_hidden)
        return;
    // m_enabled stays true and m_nid keeps picture and tip, which is what lets ShowIcon add the
    // icon again.
    tray::Shell_NotifyIcon(tray::NIM_DELETE, m_nid);
    m_hidden = true;
}

void CSystemTray::ShowIcon()
{
    if (!m_enabled || !m_hidden)
        return;
    // SetIcon and SetTooltipText leave only their own flag set, so the full set has to be restored
    // or the icon would come back without its other parts. A picture or tip set while hidden is
    // already in the record.
    m_nid.uFlags = tray::NIF_MESSAGE | tray::NIF_ICON | tray::NIF_TIP;
    tray::Shell_NotifyIcon(tray::NIM_ADD, m_nid);
    m_hidden = false;
    m_balloon.Initialize(GetSafeHwnd(), m_nid.uID);
}

bool CSystemTray::SetIcon(const QIcon& icon)
{
    if (!m_enabled)
        return false;
    m_nid.uFlags = tray::NIF_ICON;
    m_nid.hIcon = icon;
    return tray::Shell_NotifyIcon(tray::NIM_MODIFY, m_nid);
}

bool CSystemTray::SetTooltipText(const std::string& tip)
{
    if (!m_enabled)
        return false;
    m_nid.uFlags = tray::NIF_TIP;
    m_nid.szTip = tray::CutTip(tip);
    return tray::Shell_NotifyIcon(tray::NIM_MODIFY, m_nid);
}

bool CSystemTray::SetMenuDefaultItem(platform::UINT item, bool byPosition)
{
    // Stored even without a menu, since the choice is applied again before each pop-up and so also
    // reaches a menu loaded later.
    m_defaultItem = item;
    m_defaultByPosition = byPosition;
    ApplyDefaultItem();
    return m_menu != nullptr;
}

void CSystemTray::ApplyDefaultItem()
{
    if (!m_menu)
        return;
    QAction* item = nullptr;
    if (m_defaultByPosition) {
        const QList<QAction*> actions = m_menu->actions();
        // Positions count the separator: in the menu built above, 0 is "Verbindung trennen", 1 the
        // separator and 2 "Wiederherstellen". A position past the end leaves no default item.
        if (m_defaultItem < static_cast<platform::UINT>(actions.size()))
            item = actions[static_cast<int>(m_defaultItem)];
    } else {
        item = FindCommand(*m_menu, m_defaultItem);
    }
    m_menu->setDefaultAction(item);
}

void CSystemTray::DisableDisconnect() { EnableDisconnect(false); }

void CSystemTray::EnableDisconnect(bool enable)
{
    if (QAction* disconnect = m_menu ? FindCommand(*m_menu, kCommandDisconnect) : nullptr)
        disconnect->setEnabled(enable);
}

bool CSystemTray::ShowBalloon(const std::string& title, const std::string& body, const std::string& linkText)
{
    return m_balloon.ShowBalloonHelp(m_nid.hIcon, title, body, linkText);
}

void CSystemTray::SendCommand(platform::UINT command)
{
    // Posted rather than sent, so the menu's click handling has returned before the target acts on
    // the command. The high word 0 marks a command from a menu.
    platform::PostMessage(m_targetHwnd, platform::WM_COMMAND, platform::MAKEWPARAM(static_cast<platform::WORD>(command), 0),
                          0);
}

platform::LRESULT CSystemTray::OnTrayNotification(platform::WPARAM, platform::LPARAM lParam)
{
    switch (lParam) {
    case tray::WM_RBUTTONUP:
        if (!m_menu)
            break;
        ApplyDefaultItem();
        // The menu closes when the user clicks elsewhere only if its owner
        // is in the foreground; a hidden main window stays hidden.
        if (m_target && m_target->isVisible())
            m_target->activateWindow();
        m_menu->popup(QCursor::pos());
        platform::PostMessage(m_targetHwnd, platform::WM_NULL, 0, 0);
        break;
    case tray::WM_LBUTTONUP:
        // Sent, unlike the menu's commands: the target has handled the request when this returns.
        platform::SendMessage(m_targetHwnd, kAppNotifyMessage, kRestoreRequest, 0);
        break;
    default: break;
    }
    return 1;
}

platform::LRESULT CSystemTray::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam)
{
    // The callback number is 0 until Create sets it; without the first test a message numbered 0
    // would pass for a tray notice.
    if (m_nid.uCallbackMessage != 0 && msg == m_nid.uCallbackMessage)
        return OnTrayNotification(wParam, lParam);
    return 0;
}
