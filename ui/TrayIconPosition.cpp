#include "ui/TrayIconPosition.h"

#include <algorithm>
#include <cstdlib>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "platform/Clock.h"
#include "ui/NotificationArea.h"

namespace {

constexpr int kMarkerRun = 8;

bool IsBlack(const QImage& picture, const QRect& area, int x, int y)
{
    const QPoint at(x - area.x(), y - area.y());
    if (!picture.valid(at))
        return false;
    return (picture.pixel(at) & 0xFCFCFC) == 0;
}

int RefreshLimitSeconds(int precision)
{
    switch (precision) {
    case 1: return 60;
    case 2: return 30;
    case 3: return 10;
    default: return -1;
    }
}

}  // namespace

void CTrayIconPosition::Initialize(platform::HWND owner, platform::UINT id)
{
    m_owner = owner;
    m_id = id;
}

int CTrayIconPosition::GetTrayIconPosition(QPoint& point, int precision)
{
    if (m_owner == platform::HWND{} || m_id == kNoId)
        return -1;
    QRect icon;
    if (FindIconInToolbar(m_owner, m_id, icon)) {
        point = icon.topLeft() + QPoint(4, 6);
        return 1;
    }
    return GetCachedPosition(point, precision);
}

bool CTrayIconPosition::FindIconInToolbar(platform::HWND owner, platform::UINT id, QRect& rect)
{
    if (tray::GetIconRect(owner, id, rect))
        return true;
    rect = GetTrayAreaRect();
    return false;
}

int CTrayIconPosition::GetCachedPosition(QPoint& point, int precision)
{
    if (precision == 0)
        precision = m_precision;
    const long long elapsed = std::llabs(static_cast<long long>(m_lastRefresh) -
                                         static_cast<long long>(platform::clock::NowSeconds()));
    const int limit = RefreshLimitSeconds(precision);
    if (limit >= 0 && elapsed > limit) {
        m_trayArea = GetTrayAreaRect();
        if (!ScanForMarkerIcon(MarkerIcon())) {
            // Beside the tray area; kept on the work area, which on this
            // desktop is where the stand-in tray area lies.
            int x = m_trayArea.x() + m_trayArea.width() + 2;
            if (const QScreen* screen = QGuiApplication::primaryScreen())
                x = std::min(x, screen->availableGeometry().right());
            point = QPoint(x, m_trayArea.y() + m_trayArea.height() / 2);
            return 0;
        }
        m_lastRefresh = platform::clock::NowSeconds();
    }
    point = m_cachedPoint;
    return 1;
}

bool CTrayIconPosition::ScanForMarkerIcon(const QIcon& marker)
{
    if (!m_readScreen)
        return false;
    SetIcon(marker);
    const QImage picture = m_readScreen(m_trayArea);
    if (picture.isNull())
        return false;
    return FindMarker(picture, m_trayArea, m_cachedPoint);
}

bool CTrayIconPosition::FindMarker(const QImage& picture, const QRect& area, QPoint& found)
{
    const int left = area.x();
    const int right = area.x() + area.width();
    const int top = area.y();
    const int bottom = area.y() + area.height();
    for (int y = bottom - 3; y > top; --y) {
        int run = 0;
        for (int x = left; x < right; ++x) {
            if (IsBlack(picture, area, x, y) && IsBlack(picture, area, x, y - 2) && IsBlack(picture, area, x, y + 2))
                ++run;
            else
                run = 0;
            if (run > kMarkerRun) {
                found = QPoint(x - 1, y - 6);
                return true;
            }
        }
    }
    return false;
}

QRect CTrayIconPosition::GetTrayAreaRect() const
{
    const QRect area = tray::GetTrayHost().AreaRect();
    if (area.isValid() && !area.isEmpty())
        return area;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 40, 20);
    const QRect work = screen->availableGeometry();
    return QRect(work.x() + work.width() - 40, work.y() + work.height() - 20, 40, 20);
}

void CTrayIconPosition::SetIcon(const QIcon& icon)
{
    tray::NOTIFYICONDATA data;
    data.hWnd = m_owner;
    data.uID = m_id;
    data.uFlags = tray::NIF_ICON;
    data.hIcon = icon;
    tray::Shell_NotifyIcon(tray::NIM_MODIFY, data);
}

QIcon CTrayIconPosition::MarkerIcon()
{
    QPixmap marker(16, 16);
    marker.fill(Qt::black);
    return QIcon(marker);
}
