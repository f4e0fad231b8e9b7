#include "foundation/gui/FontWarmUp.h"

#include <functional>
#include <utility>

#include <fontconfig/fontconfig.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QWidget>

namespace {

class FirstShow : public QObject {
public:
    explicit FirstShow(std::function<void()> shown) : m_shown(std::move(shown)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_shown && event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            std::exchange(m_shown, nullptr)();
        }
        return false;
    }

private:
    std::function<void()> m_shown;
};

}  // namespace

FontWarmUp::FontWarmUp() : m_thread([this] { Run(); }) {}

FontWarmUp::~FontWarmUp() { Wait(); }

void FontWarmUp::LookUpAtFirstShow(QStringList families)
{
    {
        std::lock_guard lock(m_mutex);
        m_families = std::move(families);
    }
    m_firstShow = std::make_unique<FirstShow>([this] { Hand(); });
    QCoreApplication::instance()->installEventFilter(m_firstShow.get());
}

void FontWarmUp::Hand()
{
    {
        std::lock_guard lock(m_mutex);
        m_go = true;
    }
    m_handed.notify_one();
}

void FontWarmUp::Wait()
{
    m_firstShow.reset();
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_handed.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void FontWarmUp::Run()
{
    FcInit();
    QStringList families;
    {
        std::unique_lock lock(m_mutex);
        m_handed.wait(lock, [this] { return m_go || m_cancelled; });
        if (!m_go)
            return;
        families = std::move(m_families);
    }
    // Resolving a face builds Qt's font list on first use and ranks the
    // stand-ins of a missing face. The stand-ins do not depend on the size;
    // at one size the faces share the one engine this thread makes, which
    // goes with the thread.
    for (const QString& family : families)
        QFontInfo(QFont(family, 8)).family();
}
