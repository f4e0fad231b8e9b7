/*
 * Keeps tray icons by owner window and id, shows them through an exchangeable host and reports
 * clicks to the owner as window messages. Shell_NotifyIcon looks an icon up in the shared Area,
 * and Apply writes changes to both the stored data and the view. A click runs the other way, from
 * the view through Clicked to the owner window. The host also reports possible changes of
 * availability, which AvailabilityMayHaveChanged passes on to the watches only when the state
 * really differs.
 */
#include "ui/NotificationArea.h"

#include <map>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolTip>
#include <QApplication>
#include <QCursor>

#include "platform/Messages.h"

namespace tray {
namespace {

class DesktopTrayIcon : public TrayIconView {
public:
    explicit DesktopTrayIcon(std::function<void(platform::UINT)> clicked) : m_icon(new QSystemTrayIcon)
    {
        // The lambda holds the click function itself and not this object, so it stays usable when
        // a click deletes the view.
        QObject::connect(m_icon, &QSystemTrayIcon::activated, m_icon,
                         [clicked = std::move(clicked)](QSystemTrayIcon::ActivationReason reason) {
                             switch (reason) {
                             case QSystemTrayIcon::Trigger: clicked(WM_LBUTTONUP); break;
                             case QSystemTrayIcon::DoubleClick: clicked(WM_LBUTTONDBLCLK); break;
                             // No context menu is given to Qt: the owner pops
                             // up its own on the right button, as on Windows.
                             case QSystemTrayIcon::Context: clicked(WM_RBUTTONUP); break;
                             case QSystemTrayIcon::MiddleClick: clicked(WM_MBUTTONUP); break;
                             default: break;
                             }
                         });
    }
    ~DesktopTrayIcon() override
    {
        // The owner may delete its icon from inside the click signal.
        m_icon->hide();
        // Qt deletes the icon once control is back in the event loop, so it outlives the signal it
        // is sending; hiding takes it off the desktop at once.
        m_icon->deleteLater();
    }
    void SetIcon(const QIcon& icon) override
    {
        m_icon->setIcon(icon);
        // Qt shows no icon without a picture.
        if (!m_icon->isVisible())
            m_icon->show();
    }
    void SetToolTip(const std::string& tip) override
    {
        // Read before the change, because FollowShownTip recognises the tip on screen by its old
        // text.
        const QString before = m_icon->toolTip();
        const QString after = QString::fromStdString(tip);
        m_icon->setToolTip(after);
        FollowShownTip(before, after);
    }
    QRect Geometry() const override { return m_icon->geometry(); }

private:
    QSystemTrayIcon* m_icon;
};

class DesktopTrayHost : public TrayHost {
public:
    bool IsAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    std::unique_ptr<TrayIconView> CreateIcon(std::function<void(platform::UINT)> clicked) override
    {
        return std::make_unique<DesktopTrayIcon>(std::move(clicked));
    }
    // Qt docks its icons again by itself when a panel comes back, but tells
    // no one when the area goes: it is looked at now and then.
    void WatchAvailability(std::function<void()> changed) override
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The application owns the timer: it goes with it, before the
        // program's static objects do.
        if (!m_poll) {
            // The QPointer turns null when the application deletes the timer, so a later call
            // makes a new one.
            m_poll = new QTimer(app);
            m_poll->setInterval(kPollMs);
        }
        // Drops the earlier callback, so a repeated call replaces it rather than having both run.
        QObject::disconnect(m_poll, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(m_poll, &QTimer::timeout, m_poll, std::move(changed));
        m_poll->start();
    }

private:
    static constexpr int kPollMs = 1000;
    QPointer<QTimer> m_poll;
};

struct ShownIcon {
    NOTIFYICONDATA data;
    std::unique_ptr<TrayIconView> view;
};

using IconKey = std::pair<platform::HWND, platform::UINT>;

// The one notification area of the desktop, shared by every tray icon of
// the program; user-interface thread only.
struct Area {
    DesktopTrayHost desktop;
    TrayHost* host = &desktop;
    std::map<IconKey, ShownIcon> icons;
    std::map<int, std::function<void(bool)>> watches;
    int lastToken = 0;
    bool hostWatched = false;
    bool available = false;  // as the watches were last told
};

Area& TheArea()
{
    static Area area;
    return area;
}

void AvailabilityMayHaveChanged()
{
    Area& area = TheArea();
    const bool available = area.host->IsAvailable();
    // The desktop host's timer calls this every second; most calls end here while nothing changes.
    if (available == area.available)
        return;
    area.available = available;
    // A watch may end itself or another one.
    std::vector<int> tokens;
    // The tokens are copied because a watch that erases itself would break a loop over the map.
    // Each is then looked up again: with 1, 2 and 3, if watch 1 ends watch 2, only 1 and 3 run.
    for (const auto& [token, watch] : area.watches)
        tokens.push_back(token);
    for (const int token : tokens) {
        const auto it = area.watches.find(token);
        if (it != area.watches.end()) {
            // A copy, so that a watch that ends itself does not destroy the function being run.
            const auto watch = it->second;
            watch(available);
        }
    }
}

void WatchHost(Area& area)
{
    // The present state is the starting point, so a watch hears only of later changes and not of
    // the state at its start.
    area.available = area.host->IsAvailable();
    area.host->WatchAvailability(AvailabilityMayHaveChanged);
    area.hostWatched = true;
}

void Apply(ShownIcon& shown, const NOTIFYICONDATA& data)
{
    // Only flagged fields are taken over; the others keep their earlier values.
    if (data.uFlags & NIF_MESSAGE)
        shown.data.uCallbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) {
        shown.data.hIcon = data.hIcon;
        shown.view->SetIcon(data.hIcon);
    }
    if (data.uFlags & NIF_TIP) {
        // Cut before it is stored, so GetIconData returns the same tip that the view was given.
        shown.data.szTip = CutTip(data.szTip);
        shown.view->SetToolTip(shown.data.szTip);
    }
    // Flags add up: an icon added with NIF_TIP and modified with NIF_ICON has 0x4 | 0x2 = 0x6.
    // NIF_MESSAGE, once given, therefore stays in force for Clicked.
    shown.data.uFlags |= data.uFlags;
}

void Clicked(const IconKey& key, platform::UINT mouseMessage)
{
    Area& area = TheArea();
    const auto it = area.icons.find(key);
    // Looked up by key at each click, since the icon may be gone by then. An icon that never got a
    // callback message stays silent.
    if (it == area.icons.end() || !(it->second.data.uFlags & NIF_MESSAGE))
        return;
    // Must stay the last step: the owner may delete the icon while handling the message, which
    // ends the iterator.
    platform::SendMessage(key.first, it->second.data.uCallbackMessage, key.second, mouseMessage);
}

}  // namespace

bool Shell_NotifyIcon(platform::DWORD message, const NOTIFYICONDATA& data)
{
    Area& area = TheArea();
    const IconKey key(data.hWnd, data.uID);
    const auto it = area.icons.find(key);
    switch (message) {
    case NIM_ADD: {
        if (it != area.icons.end() || !area.host->IsAvailable())
            return false;
        ShownIcon shown;
        shown.data.hWnd = data.hWnd;
        shown.data.uID = data.uID;
        // Captures the key by value, as the caller's data may be gone when a click comes.
        shown.view = area.host->CreateIcon([key](platform::UINT mouseMessage) { Clicked(key, mouseMessage); });
        if (!shown.view)
            return false;
        Apply(shown, data);
        area.icons.emplace(key, std::move(shown));
        return true;
    }
    case NIM_MODIFY:
        if (it == area.icons.end())
            return false;
        Apply(it->second, data);
        return true;
    case NIM_DELETE:
        if (it == area.icons.end())
            return false;
        // Destroys the view with the entry, which takes the icon off the desktop.
        area.icons.erase(it);
        return true;
    default: return false;
    }
}

void FollowShownTip(const QString& before, const QString& after)
{
    if (before == after || !QToolTip::isVisible() || QToolTip::text() != before)
        return;
    if (after.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    const QPoint at = QCursor::pos();
    QToolTip::showText(at, after, QApplication::widgetAt(at));
}

std::string CutTip(const std::string& tip)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < tip.size(); ++i) {
        // In UTF-8 a byte of the form 10xxxxxx continues a character; any other starts one. The
        // cut falls before the 128th start: 127 times "ü" is 254 bytes and stays whole, and one
        // more "ü" is cut back to 254.
        const bool startsCharacter = (static_cast<unsigned char>(tip[i]) & 0xC0) != 0x80;
        if (startsCharacter && ++characters > kMaxTipLength)
            return tip.substr(0, i);
    }
    return tip;
}

void SetTrayHost(TrayHost* host)
{
    Area& area = TheArea();
    // The old views go before the host is changed, while the host that made them is still in
    // place.
    area.icons.clear();
    area.host = host ? host : &area.desktop;
    // The watches move to the new host, whose state becomes the new starting point; a difference
    // between the two hosts is not reported.
    if (area.hostWatched)
        WatchHost(area);
}

int WatchArea(std::function<void(bool available)> watch)
{
    Area& area = TheArea();
    // The host is observed from the first watch on, so without one the desktop host's timer never
    // runs.
    if (!area.hostWatched)
        WatchHost(area);
    // Tokens count up from 1 and are not given out again after a watch ends.
    area.watches.emplace(++area.lastToken, std::move(watch));
    return area.lastToken;
}

// An unknown or already ended token does nothing. The host itself stays observed.
void UnwatchArea(int token) { TheArea().watches.erase(token); }

TrayHost& GetTrayHost() { return *TheArea().host; }

bool GetIconData(platform::HWND owner, platform::UINT id, NOTIFYICONDATA& data)
{
    const Area& area = TheArea();
    const auto it = area.icons.find(IconKey(owner, id));
    if (it == area.icons.end())
        return false;
    // The sum of all changes so far, not just the last call's data. On false the caller's data is
    // left untouched.
    data = it->second.data;
    return true;
}

bool GetIconRect(platform::HWND owner, platform::UINT id, QRect& rect)
{
    const Area& area = TheArea();
    const auto it = area.icons.find(IconKey(owner, id));
    if (it == area.icons.end())
        return false;
    const QRect geometry = it->second.view->Geometry();
    if (!geometry.isValid() || geometry.isEmpty())
        return false;
    rect = geometry;
    return true;
}

}  // namespace tray
