/*
 * Shows a speech bubble whose tail points at an anchor, and closes it on a timer, a click or a
 * close request. ShowAt() prepares the icon and anchor; Create() stores the options, has
 * PositionWindow() measure and place the window, then fades it in and starts the timers. Closing
 * runs through Close(), which may first wait for a timer, then fades out and ends in Destroy().
 * Window mask, painting and mouse handling share m_layout and the rectangles derived from it, so
 * what is drawn and what is clickable agree.
 */
#include "ui/BalloonHelp.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStyle>
#include <QToolTip>

#include "foundation/Trace.h"
#include "foundation/WindowsVersion.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

namespace {

constexpr int kTailHeight = 20;
// Serves as the padding around the content, the gap between header parts and the corner radius of
// the bubble.
constexpr int kMargin = 8;
constexpr int kFadeMs = 200;
constexpr int kFirstTopmostMs = 100;
constexpr int kTopmostMs = 1000;

// Close-button state: what was drawn last, and whether the button is held.
constexpr int kButtonHot = 0x1;
constexpr int kButtonPushed = 0x2;
constexpr int kButtonPressed = 0x100;

// The monitor functions and the window animation came with Windows 98 and
// 2000; older systems have neither.
bool HasMonitorFunctions() { return IsWin98OrLater(); }
bool HasAnimateWindow() { return IsWin98OrLater(); }

// The result leaves out areas such as the taskbar. It is a null rectangle when there is no screen
// at all.
QRect MonitorWorkArea(QPoint point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) {
        // The nearest monitor: the one whose area is closest to the point.
        int best = -1;
        for (QScreen* candidate : QGuiApplication::screens()) {
            const QRect area = candidate->geometry();
            // Each distance is 0 while the point lies within the screen's span. For a screen from
            // x 0 to 1919 and a point at 2000, the three values are -2000, 0 and 81, so dx is 81.
            const int dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
            const int dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
            if (best < 0 || dx + dy < best) {
                best = dx + dy;
                screen = candidate;
            }
        }
    }
    return screen ? screen->availableGeometry() : QRect();
}

int CaptionButtonSize() { return std::max(16, QApplication::style()->pixelMetric(QStyle::PM_TitleBarButtonIconSize)); }

int IconSize() { return std::max(QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize), CaptionButtonSize()); }

// Mixes one colour channel in integer steps. With a black frame on a background of 255, the dark
// side gives 0 + 85 * 2 = 170; a background of 90 gives a highlight of 30 + 170 = 200.
int Channel(int frame, int background, bool highlight)
{
    return highlight ? background / 3 + 170 : frame / 3 + (background / 3) * 2;
}

QColor ShadowColour(const QColor& frame, const QColor& background, bool highlight)
{
    return QColor(std::min(255, Channel(frame.red(), background.red(), highlight)),
                  std::min(255, Channel(frame.green(), background.green(), highlight)),
                  std::min(255, Channel(frame.blue(), background.blue(), highlight)));
}

// The tail's base reaches slightly into the bubble, so uniting the two yields one closed shape.
// Drawn separately, the frame line would cut across the root of the tail.
QPainterPath Outline(const CBalloonHelp::Layout& layout)
{
    QPainterPath bubble;
    bubble.addRoundedRect(layout.bubble, kMargin, kMargin);
    QPainterPath tail;
    tail.addPolygon(layout.tail);
    tail.closeSubpath();
    return bubble.united(tail).simplified();
}

}  // namespace

CBalloonHelp* CBalloonHelp::ShowAt(const std::string& title, const std::string& body, QPoint anchor,
                                   const QIcon& icon, const std::string& linkText, unsigned options,
                                   QWidget* anchorWindow, unsigned timeoutMs, platform::HWND mainWindow)
{
    auto* balloon = new CBalloonHelp;
    // Callers have to expect a null result: without the monitor functions no balloon is shown.
    if (!HasMonitorFunctions()) {
        delete balloon;
        return nullptr;
    }
    QPixmap picture;
    if (!icon.isNull()) {
        const int size = IconSize();
        picture = QPixmap(size, size);
        // Filling with the balloon's background first lets transparent parts of the icon blend
        // into the bubble.
        picture.fill(balloon->m_background);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(picture.rect(), icon.pixmap(size, size));
    }
    balloon->SetMainWindow(mainWindow);
    // The caller passes screen coordinates, but with an anchor window the point is kept relative
    // to that window. ScreenAnchor() maps it back when the position is needed.
    if (anchorWindow)
        anchor = anchorWindow->mapFromGlobal(anchor);
    // With kDeleteThisOnClose added, the balloon deletes itself after closing. The pointer
    // returned here is not the caller's to delete and must not be used after that.
    if (!balloon->Create(title, body, anchor, options | kDeleteThisOnClose, anchorWindow, linkText, timeoutMs,
                         picture)) {
        delete balloon;
        return nullptr;
    }
    return balloon;
}

QPoint CBalloonHelp::TrayAnchor(const QRect& trayIconGeometry)
{
    // Without a usable icon rectangle the balloon points at the bottom right corner of the primary
    // screen's work area.
    if (trayIconGeometry.isValid() && !trayIconGeometry.isEmpty())
        return trayIconGeometry.center();
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().bottomRight() : QPoint();
}

// Works on its arguments alone. Bit 2 of the quadrant means the anchor is in the lower half, so
// the bubble stands above it with the tail at the bottom; bit 1 means the left half, so the tail
// sits near the left end. All rectangles except layout.window are relative to the window.
CBalloonHelp::Layout CBalloonHelp::ComputeLayout(QPoint anchor, const QRect& workArea, QSize clientSize)
{
    Layout layout;
    const int waLeft = workArea.x();
    const int waTop = workArea.y();
    const int waRight = workArea.x() + workArea.width();
    const int waBottom = workArea.y() + workArea.height();
    if (anchor.y() >= waTop + workArea.height() / 2)
        layout.quadrant |= 2;
    if (anchor.x() < waLeft + workArea.width() / 2)
        layout.quadrant |= 1;

    // A client of 184 x 80 gives w = 200, h = 116 and q = 45. With the anchor on the left the
    // tail's tip is at x 45 and its base runs from 45 to 65; on the right the tip is at 155 and
    // the base runs from 135 to 155.
    const int w = clientSize.width() + 2 * kMargin;
    const int h = clientSize.height() + 2 * kMargin + kTailHeight;
    const int q = (w - 20) / 4;
    const bool below = layout.quadrant & 2;
    const bool left = layout.quadrant & 1;
    // The tail leans toward the middle of the screen.
    int ax = left ? q + 20 : 3 * q;
    int tipX = left ? q : 3 * q + 20;
    int cx = left ? q : 3 * q + 20;
    const int baseY = below ? h - 22 : 21;
    const int tipY = below ? h - 2 : 1;
    // Keeps the tail off the window's side edges: at w = 40, q is 5 and a left tip moves from 5 to
    // 8. The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    auto clamp = [w](int x) { return std::clamp(x, kMargin, std::max(kMargin, w - kMargin)); };
    ax = clamp(ax);
    tipX = clamp(tipX);
    cx = clamp(cx);

    // Window and tip shift by the same amount in opposite directions, so the tip stays on the
    // anchor horizontally. With w = 200, an anchor at x 1900 and a work area ending at 1920, the
    // window starts at 1745 and would end at 1945; it moves left by 25 to 1720, and the tip goes
    // from 155 to 180, still at 1900 on screen.
    QPoint position = anchor - QPoint(tipX, tipY);
    if (position.x() < waLeft) {
        const int shift = waLeft - position.x();
        position.rx() += shift;
        tipX -= shift;
    } else if (position.x() + w >= waRight) {
        const int shift = position.x() + w - waRight;
        position.rx() -= shift;
        tipX += shift;
    }
    // Vertically an overhang of up to kTailHeight is tolerated, so the strip holding the tail may
    // lie past the edge of the work area.
    if (position.y() + kTailHeight < waTop)
        position.ry() += waTop - (position.y() + kTailHeight);
    else if (position.y() + h - kTailHeight >= waBottom)
        position.ry() -= position.y() + h - kTailHeight - waBottom;

    layout.window = QRect(position, QSize(w, h));
    layout.tail = QPolygon({QPoint(ax, baseY), QPoint(tipX, tipY), QPoint(cx, baseY)});
    layout.bubble = below ? QRect(0, 0, w, h - kTailHeight) : QRect(0, kTailHeight, w, h - kTailHeight);
    layout.client = QRect(kMargin, (below ? 0 : kTailHeight) + kMargin, clientSize.width(), clientSize.height());
    return layout;
}

CBalloonHelp::CBalloonHelp()
    : m_background(QToolTip::palette().color(QPalette::ToolTipBase)),
      m_frame(QToolTip::palette().color(QPalette::ToolTipText)),
      m_text(QToolTip::palette().color(QPalette::ToolTipText))
{
    // Stand-ins for the monitor functions: there or not, as the system is.
    const auto standIn = static_cast<unsigned>(reinterpret_cast<uintptr_t>(&MonitorWorkArea));
    const unsigned present = HasMonitorFunctions() ? standIn : 0;
    TraceMessage("m_pGetMonitorInfo = %x", present);
    TraceMessage("m_pMonitorFromPoint = %x", present);
}

CBalloonHelp::~CBalloonHelp() = default;

bool CBalloonHelp::Create(const std::string& title, const std::string& body, QPoint anchor, unsigned options,
                          QWidget* anchorWindow, const std::string& linkText, unsigned timeoutMs, const QPixmap& icon)
{
    // The measuring in PositionWindow() reads the texts, icon, options, fonts and window title, so
    // all of these have to be set before it is called.
    m_body = body;
    m_anchor = anchor;
    m_anchorWindow = anchorWindow;
    m_options = static_cast<uint16_t>(options);
    m_link = linkText;
    m_timeoutMs = timeoutMs;
    if (!icon.isNull())
        m_icon = icon;

    m_bodyFont = QApplication::font();
    m_bodyFont.setUnderline(!m_link.empty());
    // The title font starts as a copy of the body font, so the underline that marks a link has to
    // be taken off again.
    m_titleFont = m_bodyFont;
    m_titleFont.setWeight(QFont::Bold);
    m_titleFont.setUnderline(false);

    const bool animations = QApplication::isEffectEnabled(Qt::UI_AnimateTooltip) &&
                            QApplication::isEffectEnabled(Qt::UI_FadeTooltip);
    // When the system's tooltip effects are off, both fades are disabled and the balloon appears
    // and vanishes at once.
    if (!animations || !HasAnimateWindow())
        m_options |= kDisableFadeIn | kDisableFadeOut;

    Qt::WindowFlags flags = Qt::ToolTip | Qt::FramelessWindowHint;
    if (m_options & kShowTopmost)
        flags |= Qt::WindowStaysOnTopHint;
    if (m_options & kDisableXPShadow)
        flags |= Qt::NoDropShadowWindowHint;
    // setParent() with flags makes the balloon a window of its own and hides it, so it has to come
    // before show(). The anchor window becomes the parent and deletes the balloon if it is
    // destroyed first.
    setParent(anchorWindow, flags);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, Qt reports moves only while a button is held, and the close button would
    // not light up under the pointer.
    setMouseTracking(true);
    setWindowTitle(QString::fromStdString(title));
    setGeometry(0, 0, 10, 10);
    PositionWindow();

    // Runs before show() so that a balloon that fades in starts out transparent instead of
    // flashing up at full opacity.
    Fade(true);
    show();
    // The grab also delivers mouse events from outside the balloon. It is skipped while another
    // widget holds the mouse, so as not to take the grab away from it.
    if ((m_options & (kCloseOnLButtonUp | kCloseOnMButtonUp | kCloseOnRButtonUp)) && !QWidget::mouseGrabber())
        grabMouse();
    // A timeout of 0 means none, except once a delayed close was asked for.
    if (!(m_options & kDelayClose) && m_timeoutMs > 0)
        StartCloseTimer();
    if (m_options & kShowTopmost)
        SetTimer(kTopmostTimer, kFirstTopmostMs);
    return true;
}

// With kDelayClose the first call only starts the timer, and clears that flag together with the
// other close triggers. With a timeout of 5000 the timer then calls Close() again after that time,
// and this second call closes the balloon.
void CBalloonHelp::Close()
{
    if (m_closing || m_destroyed)
        return;
    if (m_options & kDelayClose) {
        m_options &= ~(kCloseOnLButtonUp | kCloseOnMButtonUp | kCloseOnRButtonUp | kCloseOnMouseMove |
                       kCloseOnKeyPress | kCloseOnLinkClick | kCloseOnAppDeactivate | kDelayClose);
        StartCloseTimer();
        return;
    }
    // Marks the fade-out as under way, so that further clicks or close requests do not restart it.
    m_closing = true;
    KillTimer(kCloseTimer);
    if (m_options & kDisableFadeOut)
        Destroy();
    else
        Fade(false);
}

QRect CBalloonHelp::BodyRect() const
{
    const QRect client = m_layout.client;
    const int top = client.top() + m_header.height() + kMargin;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The height is held at 0
    // when the header leaves no room.
    return QRect(client.left(), top, client.width(), std::max(0, client.bottom() + 1 - top));
}

QRect CBalloonHelp::CloseButtonRect() const
{
    // An empty rectangle contains no point, so the mouse handlers need no separate check for a
    // missing button.
    if (!(m_options & kShowCloseButton))
        return QRect();
    const int size = CaptionButtonSize();
    return QRect(m_layout.client.right() + 1 - size, m_layout.client.top(), size, size);
}

bool CBalloonHelp::IsFading() const { return m_fade && m_fade->state() == QAbstractAnimation::Running; }

QRect CBalloonHelp::WorkArea()
{
    const QPoint anchor = ScreenAnchor();
    // The screen is looked up again only when the anchor has moved. MeasureBody() reads m_workArea
    // directly and relies on this having run.
    if (m_workArea.isNull() || anchor != m_workAreaAnchor) {
        m_workArea = MonitorWorkArea(anchor);
        m_workAreaAnchor = anchor;
    }
    return m_workArea;
}

QPoint CBalloonHelp::ScreenAnchor() const { return m_anchorWindow ? m_anchorWindow->mapToGlobal(m_anchor) : m_anchor; }

QSize CBalloonHelp::MeasureHeader() const
{
    int width = 0;
    int height = 0;
    if (!m_icon.isNull()) {
        width += m_icon.width();
        height = m_icon.height();
    }
    if (m_options & kShowCloseButton) {
        // A gap is added only when something already stands in the row. An icon of 16, a button of
        // 16 and a title of 100 make 16 + 24 + 108 = 148.
        width += CaptionButtonSize() + (width > 0 ? kMargin : 0);
        height = std::max(height, CaptionButtonSize());
    }
    const QString title = windowTitle();
    if (!title.isEmpty()) {
        const QSize extent = QFontMetrics(m_titleFont).size(Qt::TextSingleLine, title);
        width += extent.width() + (width > 0 ? kMargin : 0);
        height = std::max(height, extent.height());
    }
    return QSize(width, height);
}

QSize CBalloonHelp::MeasureBody() const
{
    // A link text takes the place of the body, here as in paintEvent(); both have to choose alike
    // or the text would not fit its rectangle.
    const QString text = QString::fromStdString(m_link.empty() ? m_body : m_link);
    if (text.isEmpty())
        return QSize();
    // The text wraps at half the width of the work area, 960 for a width of 1920, while the height
    // is in effect unlimited.
    const QRect bounds(0, 0, std::max(1, m_workArea.width() / 2), 0x7FFF);
    return QFontMetrics(m_bodyFont).boundingRect(bounds, Qt::TextWordWrap | Qt::TextExpandTabs, text).size();
}

void CBalloonHelp::PositionWindow()
{
    // Has to come before MeasureBody(), whose wrapping width depends on the work area stored by
    // this call.
    const QRect workArea = WorkArea();
    m_header = MeasureHeader();
    const QSize body = MeasureBody();
    const QSize client(std::max(m_header.width(), body.width()), m_header.height() + kMargin + body.height());
    m_layout = ComputeLayout(ScreenAnchor(), workArea, client);
    setGeometry(m_layout.window);
    // Cuts the window down to bubble and tail, so the corners and the empty strip beside the tail
    // are neither shown nor clickable.
    setMask(QRegion(Outline(m_layout).toFillPolygon().toPolygon()));
    update();
}

void CBalloonHelp::StartCloseTimer()
{
    SetTimer(kCloseTimer, m_timeoutMs);
}

platform::LRESULT CBalloonHelp::WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM)
{
    if (msg == platform::WM_CLOSE) {
        Close();
    } else if (msg == platform::WM_TIMER && wParam == kCloseTimer) {
        KillTimer(kCloseTimer);
        Close();
    } else if (msg == platform::WM_TIMER && wParam == kTopmostTimer) {
        KeepOnTop();
    }
    return 0;
}

// Raises the balloon when another of the application's windows lies over its centre. The timer is
// then set anew with kTopmostMs, so the short first interval applies once.
void CBalloonHelp::KeepOnTop()
{
    QWidget* top = QApplication::topLevelAt(geometry().center());
    if (top && top != this) {
        TraceMessage("TopLevel Window: %x, BallonHelp: %x", static_cast<unsigned>(top->winId()),
                     static_cast<unsigned>(winId()));
        raise();
    }
    SetTimer(kTopmostTimer, kTopmostMs);
}

void CBalloonHelp::Fade(bool in)
{
    if (in && (m_options & kDisableFadeIn)) {
        setWindowOpacity(1.0);
        return;
    }
    if (!m_fade) {
        m_fade = new QPropertyAnimation(this, "windowOpacity", this);
        m_fade->setDuration(static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(platform::clock::ToRealMs(kFadeMs)).count()));
    }
    m_fade->stop();
    // Drops the link to Destroy() left by an earlier fade-out; otherwise it could be connected
    // twice or fire at the end of a fade-in.
    m_fade->disconnect(this);
    // A fade-out starts from the present opacity: a balloon closed when it has faded in to 0.4
    // goes from there to 0 without a jump.
    m_fade->setStartValue(in ? 0.0 : windowOpacity());
    m_fade->setEndValue(in ? 1.0 : 0.0);
    if (!in)
        connect(m_fade, &QPropertyAnimation::finished, this, &CBalloonHelp::Destroy);
    if (in)
        setWindowOpacity(0.0);
    m_fade->start();
}

void CBalloonHelp::Destroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    KillTimer(kCloseTimer);
    KillTimer(kTopmostTimer);
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    hide();
    // deleteLater() leaves the object alive until control is back in the event loop. The mouse
    // handler depends on this, since it calls Notify() after Close().
    if (m_options & kDeleteThisOnClose)
        deleteLater();
}

void CBalloonHelp::closeEvent(QCloseEvent* event)
{
    // An accepted close event would hide the window at once; ignoring it leaves the fade and the
    // deletion to Close().
    event->ignore();
    Close();
}

void CBalloonHelp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPainterPath outline = Outline(m_layout);
    painter.fillPath(outline, m_background);
    // The highlight and shadow lines are offset by one pixel each way and drawn before the frame,
    // which then covers their overlap with the outline.
    if (m_options & kShowInnerShadow) {
        painter.setPen(QPen(ShadowColour(m_frame, m_background, true), 2));
        painter.drawPath(outline.translated(1, 1));
        painter.setPen(QPen(ShadowColour(m_frame, m_background, false), 2));
        painter.drawPath(outline.translated(-1, -1));
    }
    painter.setPen(QPen(m_frame, 1));
    painter.drawPath(outline);

    const QRect client = m_layout.client;
    int left = client.left();
    // One past the last column, so that right - left is a width. Icon and close button each take
    // their size plus a margin, and the title is centred in what remains.
    int right = client.right() + 1;
    if (!m_icon.isNull()) {
        painter.drawPixmap(left, client.top(), m_icon);
        left += m_icon.width() + kMargin;
    }
    if (m_options & kShowCloseButton) {
        DrawCloseButton(painter);
        right -= CaptionButtonSize() + kMargin;
    }
    painter.setPen(m_text);
    painter.setFont(m_titleFont);
    painter.drawText(QRect(left, client.top(), std::max(0, right - left), m_header.height()),
                     Qt::AlignCenter | Qt::TextSingleLine, windowTitle());

    const bool link = !m_link.empty();
    painter.setPen(link ? m_linkColour : m_text);
    painter.setFont(m_bodyFont);
    painter.drawText(BodyRect(), Qt::TextWordWrap | Qt::TextExpandTabs,
                     QString::fromStdString(link ? m_link : m_body));
}

void CBalloonHelp::DrawCloseButton(QPainter& painter) const
{
    const QRect button = CloseButtonRect();
    // Two edges are drawn light and two dark for a raised button; the colours swap while it is
    // pushed, which makes it look sunken.
    if (m_closeButtonState & (kButtonHot | kButtonPushed)) {
        const bool pushed = m_closeButtonState & kButtonPushed;
        painter.setPen(pushed ? m_frame : m_background.lighter(150));
        painter.drawLine(button.topLeft(), button.topRight());
        painter.drawLine(button.topLeft(), button.bottomLeft());
        painter.setPen(pushed ? m_background.lighter(150) : m_frame);
        painter.drawLine(button.bottomLeft(), button.bottomRight());
        painter.drawLine(button.topRight(), button.bottomRight());
    }
    painter.setPen(QPen(m_text, 2));
    const QRect cross = button.adjusted(4, 4, -4, -4);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void CBalloonHelp::SetCloseButtonState(int state)
{
    const int drawn = m_closeButtonState & (kButtonHot | kButtonPushed);
    // Replaces the look but keeps the pressed bit, which lasts until the release. From 0x103, a
    // state of 0 leaves 0x100, and the button is repainted because its look went from 3 to 0.
    m_closeButtonState = (m_closeButtonState & kButtonPressed) | state;
    if (drawn != state)
        update(CloseButtonRect());
}

void CBalloonHelp::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_options & kShowCloseButton) {
        int state = 0;
        // While the button is held, dragging off it shows it flat and dragging back shows it
        // pushed again.
        if (CloseButtonRect().contains(at))
            state = (m_closeButtonState & kButtonPressed) ? kButtonHot | kButtonPushed : kButtonHot;
        SetCloseButtonState(state);
    }
    if (IsWin98OrLater())
        setCursor(BodyRect().contains(at) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void CBalloonHelp::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && CloseButtonRect().contains(event->position().toPoint())) {
        m_closeButtonState |= kButtonPressed;
        // With the grab, the release arrives here even when the pointer has left the balloon, so
        // the pressed state cannot get stuck.
        grabMouse();
        SetCloseButtonState(kButtonHot | kButtonPushed);
        return;
    }
    QWidget::mousePressEvent(event);
}

void CBalloonHelp::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    if (m_closeButtonState & kButtonPressed) {
        releaseMouse();
        m_closeButtonState &= ~kButtonPressed;
        SetCloseButtonState(0);
        // Letting go away from the button cancels the click, and the balloon stays open.
        if (CloseButtonRect().contains(at))
            Close();
        return;
    }
    // With a link, a click on the body closes the balloon and reports the link, and a click
    // elsewhere does nothing. Without a link, a left click that is not on the close button closes
    // it and reports kClickedBalloon.
    if (!m_link.empty()) {
        if (BodyRect().contains(at)) {
            Close();
            Notify(kClickedLink);
        }
        return;
    }
    TraceMessage("MouseClick Event");
    Close();
    Notify(kClickedBalloon);
}

void CBalloonHelp::Notify(platform::WPARAM wParam) { platform::SendMessage(m_mainWindow, kClickMessage, wParam, 0); }
