#include "ui/SplashWnd.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "foundation/gui/ExposeWait.h"
#include "foundation/gui/SkinKit.h"
#include "platform/Clock.h"
#include "platform/Messages.h"

namespace {

bool g_splashAllowed = false;
CSplashWnd* g_splash = nullptr;

constexpr int kWidth = 495;
constexpr int kHeight = 315;
constexpr uint32_t kPollMs = 50;
constexpr int kExposeWaitMs = 1000;

// Notes whether a window is painted while the watch lasts.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : m_window(window) { window->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    bool Painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_painted = false;
};

}  // namespace

void CSplashWnd::EnableSplash(bool enable) { g_splashAllowed = enable; }

CSplashWnd* CSplashWnd::Current() { return g_splash; }

void CSplashWnd::ShowSplash(QWidget* mainWindow)
{
    if (!g_splashAllowed || g_splash)
        return;
    g_splash = new CSplashWnd(mainWindow);
    // Qt runs its event loop inside the show of a splash window, and the
    // wait below runs it too: the program's timers and messages wait until
    // the splash is up.
    platform::HeldMessages held;
    PaintWatch watch(g_splash);
    g_splash->show();
    // A window system shows the window only once it has mapped it, which
    // takes the event loop; the minimum wait runs none, so wait (briefly)
    // for the window here, or the splash would never be seen. Only the
    // window system's events: no timer or socket of the program runs yet.
    WaitForExpose(g_splash, kExposeWaitMs);
    // The expose paints the window as it comes; a second paint of the
    // whole picture would only delay the main window.
    if (!watch.Painted())
        g_splash->repaint();
}

void CSplashWnd::CloseAfterMinimum(const std::function<void()>& meanwhile)
{
    if (!g_splash) {
        if (meanwhile)
            meanwhile();
        return;
    }
    // Whole seconds of the monotonic clock: a change of the system time
    // neither ends the wait early nor stretches it.
    const uint64_t start = platform::clock::TickCount64() / 1000;
    if (meanwhile)
        meanwhile();
    // The work may have ended the start, and the splash with it.
    if (!g_splash)
        return;
    while (platform::clock::TickCount64() / 1000 - start < 2)
        platform::clock::Sleep(kPollMs);
    delete g_splash;
}

CSplashWnd::CSplashWnd(QWidget* owner) : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    resize(kWidth, kHeight);
    QRect over = owner && owner->isVisible() ? owner->frameGeometry() : QRect();
    if (over.isEmpty()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            over = screen->availableGeometry();
    }
    move(over.center() - rect().center());
    skinkit::DrawObject(this, "Splash", "Vorlando");
}

CSplashWnd::~CSplashWnd()
{
    if (g_splash == this)
        g_splash = nullptr;
}

// The skin kit paints the picture; nothing else to draw.
void CSplashWnd::paintEvent(QPaintEvent*) {}
