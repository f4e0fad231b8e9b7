#include "foundation/gui/FontWarmUp.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtMath>
#include <QtGui/private/qfont_p.h>
#include <QtGui/private/qfontengine_p.h>

#include "platform/ThreadIfGiven.h"

namespace {

FontWarmUp* g_current = nullptr;

// What the windows write: their German texts, numbers, prices and the
// providers' names. Measuring it loads every glyph's advance into the
// engine and makes harfbuzz's font and shaping plan. Every glyph more costs
// memory for as long as the program runs (its advance, its pictures, the
// pages of the font file read for it), so only these.
const QString& SampleText()
{
    static const QString text = QString::fromUtf8(
        "abcdefghijklmnopqrstuvwxyzäöüß ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ 0123456789 .,:;-_()/|%!?+\"'");
    return text;
}

// The stack of a thread that stays but works no more: what its work needed
// goes back to the system, as glibc gives it back for a thread that ends.
void ReleaseUnusedStack()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &base, &size);
    pthread_attr_destroy(&attributes);
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    char here = 0;
    // A page's margin below this frame for the calls still to come.
    const uintptr_t end = (reinterpret_cast<uintptr_t>(&here) & ~(page - 1)) - 2 * page;
    const auto begin = reinterpret_cast<uintptr_t>(base);
    if (end > begin)
        madvise(base, end - begin, MADV_DONTNEED);
}

}  // namespace

// The engines of the thread's font cache, under the keys Qt looks them up by.
struct FontWarmUp::Handed {
    std::vector<std::pair<QFontCache::Key, QFontEngine*>> engines;
};

FontWarmUp::FontWarmUp()
{
    if (!g_current)
        g_current = this;
    // Without a thread the windows' thread looks the faces up itself.
    m_thread = platform::ThreadIfGiven([this] { Run(); });
}

FontWarmUp::~FontWarmUp()
{
    Wait();
    delete m_engines;
    if (g_current == this)
        g_current = nullptr;
}

FontWarmUp* FontWarmUp::Current() { return g_current; }

void FontWarmUp::LookUp(std::vector<Face> faces)
{
    {
        std::lock_guard lock(m_mutex);
        m_faces = std::move(faces);
        m_go = true;
    }
    m_handed.notify_all();
}

void FontWarmUp::HandOver()
{
    {
        std::unique_lock lock(m_mutex);
        if (m_handOverAsked)
            return;
        m_handOverAsked = true;
        m_handed.notify_all();
        // The engines are collected as soon as they are made, so a thread
        // that is done need not be woken (on a loaded machine that alone
        // takes milliseconds); one still at work finishes its face first.
        if (m_thread.joinable() && m_stage == Stage::MakingEngines)
            m_handed.wait(lock, [this] { return m_stage != Stage::MakingEngines; });
        if (!m_engines)
            return;
        m_adopted = true;
        m_handed.notify_all();
    }
    AdoptEngines();
}

void FontWarmUp::WaitUntilMade()
{
    std::unique_lock lock(m_mutex);
    if (m_thread.joinable())
        m_handed.wait(lock, [this] { return m_stage != Stage::LookingUp && m_stage != Stage::MakingEngines; });
}

void FontWarmUp::Wait()
{
    bool staysIdle = false;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        staysIdle = m_adopted;
        m_handed.notify_all();
    }
    if (!m_thread.joinable())
        return;
    if (!staysIdle) {
        m_thread.join();
        return;
    }
    std::unique_lock lock(m_mutex);
    m_handed.wait(lock, [this] { return m_stage == Stage::Idle; });
    m_thread.detach();
}

void FontWarmUp::Run()
{
    FcInit();
    std::vector<Face> faces;
    {
        std::unique_lock lock(m_mutex);
        m_handed.wait(lock, [this] { return m_go || m_cancelled; });
        if (!m_go || m_cancelled || m_handOverAsked) {
            m_stage = Stage::Done;
            m_handed.notify_all();
            return;
        }
        m_stage = Stage::MakingEngines;
        faces = m_faces;
    }
    MakeEngines(faces);

    std::unique_lock lock(m_mutex);
    CollectEngines();
    m_stage = Stage::Made;
    m_handed.notify_all();
    m_handed.wait(lock, [this] { return m_adopted || m_cancelled; });
    if (!m_adopted) {
        // Nobody took them: the engines end with the thread, as they began.
        m_stage = Stage::Done;
        return;
    }
    m_stage = Stage::Idle;
    m_handed.notify_all();
    lock.unlock();
    // The handed engines draw with this thread's FreeType faces, which Qt
    // closes when the thread ends: from here on the thread touches nothing,
    // not even this object, which may be gone.
    ReleaseUnusedStack();
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(24));
}

void FontWarmUp::MakeEngines(const std::vector<Face>& faces)
{
    auto asked = [this] {
        std::lock_guard lock(m_mutex);
        return m_handOverAsked || m_cancelled;
    };
    // Made as the windows make theirs, so that Qt's cache keys match.
    auto fontOf = [](const Face& face) {
        QFont font(face.family);
        font.setPointSizeF(face.pointSize);
        if (face.bold)
            font.setBold(true);
        return font;
    };
    // In the order the windows first use them: a face that is not begun when
    // the windows' thread asks is left to it. First every engine with its
    // glyphs' advances, then the glyphs' pictures, which the first paint
    // needs after all the controls' measures.
    for (const Face& face : faces) {
        if (asked())
            return;
        const QFontMetricsF metrics(fontOf(face));
        if (face.use == Use::Measured || face.use == Use::Drawn)
            metrics.horizontalAdvance(SampleText());
        else
            metrics.height();
    }
    for (const Face& face : faces) {
        if (face.use != Use::Drawn)
            continue;
        // The engine keeps a glyph's picture per quarter pixel of its place;
        // four lines a quarter pixel apart give every glyph all four. Each
        // line a step of its own: the windows' thread waits for one at most.
        const QFont font = fontOf(face);
        const QFontMetricsF metrics(font);
        QImage line(qCeil(metrics.horizontalAdvance(SampleText())) + 2, qCeil(metrics.height()),
                    QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&line);
        painter.setFont(font);
        for (int quarter = 0; quarter < 4; ++quarter) {
            if (asked())
                return;
            painter.drawText(QPointF(quarter / 4.0, metrics.ascent()), SampleText());
        }
    }
}

void FontWarmUp::CollectEngines()
{
    // Read only: this thread's cache keeps its own hold on every engine, and
    // with it each one for as long as the process runs once they are taken.
    m_engines = new Handed;
    const QFontCache* cache = QFontCache::instance();
    for (auto it = cache->engineCache.cbegin(); it != cache->engineCache.cend(); ++it) {
        if (it.value().data)
            m_engines->engines.emplace_back(it.key(), it.value().data);
    }
}

void FontWarmUp::AdoptEngines()
{
    if (!m_engines)
        return;
    QFontCache* cache = QFontCache::instance();
    for (const auto& [key, engine] : m_engines->engines) {
        // A face the thread's Qt already knows keeps its own engine.
        if (cache->findEngine(key))
            continue;
        cache->insertEngine(key, engine);
        ++m_handedEngines;
    }
    delete std::exchange(m_engines, nullptr);
}
