#pragma once

#include <cstdint>
#include <string>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QWidget>

#include "platform/MessageTarget.h"

class QIcon;
class QPropertyAnimation;

// A speech-bubble pop-up: a rounded rectangle with a tail whose tip touches
// an anchor point on the screen, a header (icon, bold title, close button)
// and a body text or a link text. It keeps itself on top when asked, fades
// in and out, and closes after its timeout, by its close button, by
// WM_CLOSE or by a click, which it reports to the main window.
class CBalloonHelp : public QWidget, public platform::MessageTarget {
    Q_OBJECT
public:
    enum Options : uint16_t {
        // Any of these: capture the mouse on opening, so a release anywhere
        // reaches the balloon.
        kCloseOnLButtonUp = 0x0001,
        kCloseOnMButtonUp = 0x0002,
        kCloseOnRButtonUp = 0x0004,
        // No effect of their own; a delayed close clears them with the others.
        kCloseOnMouseMove = 0x0008,
        kCloseOnKeyPress = 0x0010,
        kCloseOnLinkClick = 0x0020,
        kCloseOnAppDeactivate = 0x0040,
        kDelayClose = 0x0100,
        kDeleteThisOnClose = 0x0200,
        kShowCloseButton = 0x0400,
        kShowInnerShadow = 0x0800,
        kShowTopmost = 0x1000,
        kDisableXPShadow = 0x2000,
        kDisableFadeIn = 0x4000,
        kDisableFadeOut = 0x8000,
    };

    // The click reports, sent to the main window: message 0x4C9 with wParam
    // 1242 (a click on a balloon without link) or 1243 (a click on the link).
    static constexpr platform::UINT kClickMessage = 0x4C9;
    static constexpr platform::WPARAM kClickedBalloon = 1242;
    static constexpr platform::WPARAM kClickedLink = 1243;
    // Timer ids.
    static constexpr platform::UINT_PTR kCloseTimer = 1;
    static constexpr platform::UINT_PTR kTopmostTimer = 2;

    // anchor in screen coordinates; mainWindow gets the click reports. A new
    // balloon that deletes itself when it closes; null when the system
    // cannot place one (nothing is shown).
    static CBalloonHelp* ShowAt(const std::string& title, const std::string& body, QPoint anchor, const QIcon& icon,
                                const std::string& linkText, unsigned options, QWidget* anchorWindow,
                                unsigned timeoutMs, platform::HWND mainWindow);

    // Where a balloon for the tray icon points: the middle of the icon, or
    // the lower right corner of the work area when the platform does not
    // tell where the icon is.
    static QPoint TrayAnchor(const QRect& trayIconGeometry);

    // The geometry for a client area of clientSize whose tail touches the
    // anchor, kept on the work area. Window coordinates except `window`.
    struct Layout {
        int quadrant = 0;       // bit 1: anchor in the lower half; bit 0: in the left half
        QRect window;           // screen coordinates
        QPolygon tail;          // A, tip, C
        QRect bubble;           // the rounded rectangle
        QRect client;           // where header and body go
    };
    static Layout ComputeLayout(QPoint anchor, const QRect& workArea, QSize clientSize);

    CBalloonHelp();
    ~CBalloonHelp() override;

    // anchor: in the anchor window's coordinates, in screen coordinates
    // without one. True when the balloon is shown.
    bool Create(const std::string& title, const std::string& body, QPoint anchor, unsigned options,
                QWidget* anchorWindow, const std::string& linkText, unsigned timeoutMs, const QPixmap& icon);
    // The close request: waits for the timeout with kDelayClose, else fades
    // out and destroys the window.
    void Close();
    void SetMainWindow(platform::HWND mainWindow) { m_mainWindow = mainWindow; }
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) override;

    unsigned GetOptions() const { return m_options; }
    const Layout& GetLayout() const { return m_layout; }
    // The body rectangle in window coordinates (clicks there count for links).
    QRect BodyRect() const;
    QRect CloseButtonRect() const;
    // The window is gone (hidden for good); deleted soon with kDeleteThisOnClose.
    bool IsDestroyed() const { return m_destroyed; }
    bool IsFading() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PositionWindow();
    QSize MeasureHeader() const;
    QSize MeasureBody() const;
    QRect WorkArea();
    QPoint ScreenAnchor() const;
    void StartCloseTimer();
    void KeepOnTop();
    void Fade(bool in);
    void Destroy();
    void DrawCloseButton(QPainter& painter) const;
    void SetCloseButtonState(int state);
    void Notify(platform::WPARAM wParam);

    uint16_t m_options = 0;
    unsigned m_timeoutMs = 0;
    std::string m_body;
    std::string m_link;
    QPointer<QWidget> m_anchorWindow;
    QPoint m_anchor;
    QPixmap m_icon;
    QFont m_titleFont;
    QFont m_bodyFont;
    QColor m_background;
    QColor m_frame;
    QColor m_text;
    QColor m_linkColour{0, 0, 255};
    QRect m_workArea;
    QPoint m_workAreaAnchor;
    Layout m_layout;
    QSize m_header;
    int m_closeButtonState = 0;
    bool m_closing = false;
    bool m_destroyed = false;
    QPropertyAnimation* m_fade = nullptr;
    platform::HWND m_mainWindow{};
};
