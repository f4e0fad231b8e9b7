#pragma once

#include <ctime>
#include <functional>

#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QRect>

#include "platform/WinTypes.h"

// Finds where a tray icon sits on the screen, so a balloon can point at it:
// exactly when the desktop tells the icon's rectangle, else by a black
// marker icon looked for in a picture of the tray area, else beside the
// tray area. The marker scan's result is kept for a while, as reading the
// screen is slow.
class CTrayIconPosition {
public:
    static constexpr platform::UINT kNoId = static_cast<platform::UINT>(-1);

    // Reads a rectangle of the screen (screen coordinates); a null image
    // when the screen cannot be read.
    using ScreenReader = std::function<QImage(const QRect& area)>;

    void Initialize(platform::HWND owner, platform::UINT id);

    // -1 without an icon to look for; 1 with an exact or fresh position;
    // 0 with the point beside the tray area. precision 0 takes the
    // object's own (3); 1 to 3 keep a scan 60, 30 and 10 seconds.
    int GetTrayIconPosition(QPoint& point, int precision);
    // The icon's rectangle when the desktop tells it; else the tray area
    // and false.
    bool FindIconInToolbar(platform::HWND owner, platform::UINT id, QRect& rect);
    int GetCachedPosition(QPoint& point, int precision);
    // The marker stays on the icon: the caller gives it back its own.
    bool ScanForMarkerIcon(const QIcon& marker);
    // The desktop's tray area, else 40 x 20 pixels in the bottom-right
    // corner of the primary screen's work area.
    QRect GetTrayAreaRect() const;
    void SetIcon(const QIcon& icon);

    // The desktop lets this program read no screen pixels of its
    // notification area, so by default nothing is scanned; tests give a
    // picture of their own.
    void SetScreenReader(ScreenReader reader) { m_readScreen = std::move(reader); }
    // A mostly black 16 x 16 icon, which the scan finds: a black run of more
    // than 8 pixels across and 5 rows high.
    static QIcon MarkerIcon();
    // The scan over a picture of area: the bottom-up, left-to-right search
    // for a black run; found in screen coordinates.
    static bool FindMarker(const QImage& picture, const QRect& area, QPoint& found);

private:
    platform::HWND m_owner{};
    platform::UINT m_id = kNoId;
    QRect m_trayArea;
    std::time_t m_lastRefresh = 0;
    QPoint m_cachedPoint;
    int m_precision = 3;
    ScreenReader m_readScreen;
};
