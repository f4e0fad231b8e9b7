#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QRect>
#include <QWidget>

class QIcon;
class QPropertyAnimation;
class QTimer;

// A speech-bubble pop-up: a rounded rectangle with a tail whose tip touches
// an anchor point on the screen, a header (icon, bold title, close button)
// and a body text or a link text. It keeps itself on top when asked, fades
// in and out, and closes after its timeout, by its close button or by a
// click, which it reports to the main window.
class CBalloonHelp : public QWidget {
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

    // The click reports: message 0x4C9 with wParam 1242 (a click on a
    // balloon without link) or 1243 (a click on the link), meant for the
    // main window.
    static constexpr unsigned kClickMessage = 0x4C9;
    static constexpr uintptr_t kClickedBalloon = 1242;
    static constexpr uintptr_t kClickedLink = 1243;
    using NotifyHandler = std::function<void(unsigned message, uintptr_t wParam)>;

    // anchor in screen coordinates. A new balloon that deletes itself when
    // it closes; null when the system cannot place one (nothing is shown).
    static CBalloonHelp* ShowAt(const std::string& title, const std::string& body, QPoint anchor, const QIcon& icon,
                                const std::string& linkText, unsigned options, QWidget* anchorWindow,
                                unsigned timeoutMs, NotifyHandler notify = {});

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
    void SetNotifyHandler(NotifyHandler notify) { m_notify = std::move(notify); }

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
    void Notify(uintptr_t wParam);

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
    QTimer* m_closeTimer = nullptr;
    QTimer* m_topmostTimer = nullptr;
    QPropertyAnimation* m_fade = nullptr;
    NotifyHandler m_notify;
};
