#include "ui/StartAhead.h"

#include <algorithm>

#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include "platform/Env.h"
#include "platform/ThreadIfGiven.h"
#include "rasapi/RasApi.h"
#include "ui/Vorlando2xDlg.h"

namespace {

StartAhead* g_current = nullptr;

}  // namespace

StartAhead::StartAhead()
{
    // The window's icons; the tray's are read when the tray first shows.
    const std::vector<std::string> paths = CVorlando2xDlg::IconFilePaths(platform::ProgramFolder().string());
    for (const std::string& path : {paths[0], paths[1]})
        if (std::none_of(m_iconFiles.begin(), m_iconFiles.end(), [&path](const IconFile& file) { return file.path == path; })) {
            IconFile file;
            file.path = path;
            m_iconFiles.push_back(std::move(file));
        }
    m_holidayFile = (platform::ProgramFolder() / "Feiertags.dat").string();
    // Without a thread every job stays due, and the window does each itself.
    m_thread = platform::ThreadIfGiven([this] { Run(); });
    g_current = this;
}

StartAhead::~StartAhead()
{
    Join();
    if (g_current == this)
        g_current = nullptr;
    if (m_rasLibrary)
        platform::FreeLibrary(m_rasLibrary);
}

StartAhead* StartAhead::Current() { return g_current; }

void StartAhead::BeginIcons()
{
    {
        std::lock_guard lock(m_lock);
        m_iconsBegun = true;
    }
    m_done.notify_all();
}

void StartAhead::Join()
{
    // The thread waits for the skin: a start that ends before it is read
    // must not leave it waiting.
    BeginIcons();
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<QImage> StartAhead::ReadIcoFile(const std::string& path, bool& isIco)
{
    QImageReader reader(QString::fromStdString(path));
    isIco = reader.format() == "ico";
    std::vector<QImage> images;
    if (!isIco)
        return images;
    for (;;) {
        QImage image = reader.read();
        if (!image.size().isValid())
            break;
        images.push_back(std::move(image));
        if (!reader.jumpToNextImage())
            break;
    }
    return images;
}

// Of each size the picture of the greatest original depth, every size or
// only the one asked for; for a size the file lacks, the file, which Qt
// reads when it is drawn.
void StartAhead::AddIcoPictures(QIcon& icon, const std::vector<QImage>& pictures, QSize size, const QString& file)
{
    auto depth = [](const QImage& picture) {
        const QString text = picture.text(QStringLiteral("_q_icoOrigDepth"));
        return text.isEmpty() ? 32 : text.toInt();
    };
    std::vector<const QImage*> kept;
    for (const QImage& picture : pictures) {
        if (size.isValid() && picture.size() != size)
            continue;
        auto same = std::find_if(kept.begin(), kept.end(),
                                 [&picture](const QImage* other) { return other->size() == picture.size(); });
        if (same == kept.end())
            kept.push_back(&picture);
        else if (depth(picture) > depth(**same))
            *same = &picture;
    }
    for (const QImage* picture : kept) {
        QPixmap pixmap = QPixmap::fromImage(*picture);
        pixmap.setDevicePixelRatio(1.0);
        icon.addPixmap(pixmap);
    }
    if (kept.empty() && size.isValid())
        icon.addFile(file, size);
}

void StartAhead::Run()
{
    if (Claim(m_holidayState)) {
        CHolidayList holidays;
        const bool loaded = holidays.Load(m_holidayFile);
        {
            std::lock_guard lock(m_lock);
            m_holidays = std::move(holidays);
            m_holidaysLoaded = loaded;
        }
        Finish(m_holidayState);
    }
    {
        std::unique_lock lock(m_lock);
        m_done.wait(lock, [this] { return m_iconsBegun; });
    }
    // One file the window has come to meanwhile, it reads itself.
    for (IconFile& file : m_iconFiles) {
        if (!Claim(file.state))
            continue;
        bool isIco = false;
        std::vector<QImage> images = ReadIcoFile(file.path, isIco);
        {
            std::lock_guard lock(m_lock);
            file.isIco = isIco;
            file.images = std::move(images);
        }
        Finish(file.state);
    }
    // The start-up check binds it some milliseconds later; loaded, that is
    // only a look-up. Not earlier: the crash reporter loads its library
    // just after the QApplication, and the loader takes one at a time.
    m_rasLibrary = platform::LoadLibrary("RASAPI32.DLL");
    // The check's first question to the RAS manager would wait for the
    // manager's thread; this one begins the library's watch on the manager
    // (starting the manager if need be), and the check's is answered from it.
    PFN_RasEnumConnectionsA list = nullptr;
    if (m_rasLibrary && platform::BindProc(m_rasLibrary, "RasEnumConnectionsA", list)) {
        DWORD size = 0, count = 0;
        list(nullptr, &size, &count);
    }
}

bool StartAhead::Claim(State& state)
{
    std::lock_guard lock(m_lock);
    if (state != State::Due)
        return false;
    state = State::Running;
    return true;
}

void StartAhead::Finish(State& state)
{
    {
        std::lock_guard lock(m_lock);
        state = State::Done;
    }
    m_done.notify_all();
}

bool StartAhead::TakeDone(std::unique_lock<std::mutex>& lock, State& state)
{
    if (state == State::Due)
        state = State::TakenOver;
    if (state == State::TakenOver)
        return false;
    m_done.wait(lock, [&state] { return state == State::Done; });
    state = State::TakenOver;
    return true;
}

bool StartAhead::TakeIconImages(const std::string& path, std::vector<QImage>& images)
{
    std::unique_lock lock(m_lock);
    auto file = std::find_if(m_iconFiles.begin(), m_iconFiles.end(),
                             [&path](const IconFile& each) { return each.path == path; });
    if (file == m_iconFiles.end() || !TakeDone(lock, file->state) || !file->isIco)
        return false;
    images = std::move(file->images);
    return true;
}

bool StartAhead::TakeHolidays(const std::filesystem::path& file, CHolidayList& holidays, bool& loaded)
{
    // Load adds to the dates a list holds; only an empty one is as the thread's.
    if (file.lexically_normal() != std::filesystem::path(m_holidayFile).lexically_normal() ||
        !holidays.GetDates().empty())
        return false;
    std::unique_lock lock(m_lock);
    if (!TakeDone(lock, m_holidayState))
        return false;
    holidays = std::move(m_holidays);
    loaded = m_holidaysLoaded;
    return true;
}
