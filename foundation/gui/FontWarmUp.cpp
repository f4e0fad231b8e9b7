#include "foundation/gui/FontWarmUp.h"

#include <utility>

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontInfo>

#include "platform/ThreadIfGiven.h"

FontWarmUp::FontWarmUp()
{
    // Without a thread the windows' thread looks the faces up itself.
    m_thread = platform::ThreadIfGiven([this] { Run(); });
}

FontWarmUp::~FontWarmUp() { Wait(); }

void FontWarmUp::LookUp(QStringList families)
{
    {
        std::lock_guard lock(m_mutex);
        m_families = std::move(families);
        m_go = true;
    }
    m_handed.notify_one();
}

void FontWarmUp::Wait()
{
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
