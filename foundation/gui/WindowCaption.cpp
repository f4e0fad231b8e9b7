#include "foundation/gui/WindowCaption.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

namespace windowcaption {
namespace {

// Title bars draw their text bold; beside it sit the window icon and up to
// three buttons.
constexpr int kTitleBarExtras = 130;

bool HasCaptionBar(const QWidget* window)
{
    if (!window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

class CaptionFit : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (!watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        // A caption set before the window is shown waits for the show: by
        // then its layout has given it its size, and a minimum set now
        // would undercut the layout's own.
        if (type == QEvent::Show || (type == QEvent::WindowTitleChange && window->isVisible()))
            FitToCaption(window);
        return false;
    }
};

}  // namespace

int WidthForCaption(const QString& caption)
{
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarExtras;
}

void FitToCaption(QWidget* window)
{
    if (!window || !HasCaptionBar(window) || window->windowTitle().isEmpty())
        return;
    int needed = WidthForCaption(window->windowTitle());
    if (const QScreen* screen = window->screen())
        needed = std::min(needed, screen->availableGeometry().width());
    if (window->width() >= needed)
        return;
    if (window->minimumWidth() == window->maximumWidth())
        window->setFixedWidth(needed);
    else
        window->setMinimumWidth(needed);
    window->resize(needed, window->height());
}

void InstallCaptionFit()
{
    static CaptionFit* fit = nullptr;
    if (!fit && qApp) {
        fit = new CaptionFit;
        fit->setParent(qApp);
        qApp->installEventFilter(fit);
    }
}

}  // namespace windowcaption
