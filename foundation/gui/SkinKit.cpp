#include "foundation/gui/SkinKit.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStyleFactory>
#include <QVariant>

#include "foundation/Trace.h"
#include "foundation/gui/SkinSheet.h"
#include "foundation/gui/SkinStyle.h"

namespace skinkit {
namespace {

constexpr char kDrawnObjectProperty[] = "skinObject";
constexpr char kPainterName[] = "skinObjectPainter";

// A picture is read from its file when drawn, not kept: most are drawn once
// (the splash's alone is over half a megabyte decoded), and the windows
// that show one hold it as long as they need it.
struct LoadedObject {
    QString image;  // the picture's file; empty when the object has none
    SkinRect rect;
};

struct Kit {
    std::mutex lock;
    bool initialised = false;
    std::string applicationName;
    std::map<std::string, LoadedObject> objects;
    std::map<ObjectHandle, SkinRect> openObjects;
    // Pictures being decoded ahead of their DrawObject; each is taken by it.
    std::map<std::string, std::future<QImage>> prepared;
    // The threads decoding them, one for each call that prepares.
    std::vector<std::future<void>> decoders;
    ObjectHandle nextHandle = 1;
    // The skin's sheet is on the application, or in its style on the
    // widgets the sheet names.
    bool sheetApplied = false;
    QString sheetBefore;
    SkinStyle* style = nullptr;
    QString styleBefore;
};

Kit& TheKit()
{
    static auto* kit = new Kit;
    return *kit;
}

// Paints the object over a window that has no picture of its own.
class ObjectPainter : public QObject {
public:
    ObjectPainter(QWidget* window, QImage image) : QObject(window), m_image(std::move(image))
    {
        setObjectName(kPainterName);
    }
    void SetImage(QImage image) { m_image = std::move(image); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || watched != parent())
            return false;
        QPainter painter(static_cast<QWidget*>(watched));
        painter.drawImage(0, 0, m_image);
        return true;
    }

private:
    QImage m_image;
};

// Qt asks every image plugin whether it reads a picture it is given by file
// name, loading each. A skin's pictures are read as the type their names
// say; only one that is not what its name says is probed.
QImageReader& NamedReader(QImageReader& reader, const QString& file)
{
    reader.setFileName(file);
    reader.setFormat(QFileInfo(file).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return reader;
}

QSize PictureSize(const QString& file)
{
    QImageReader reader;
    if (NamedReader(reader, file).canRead())
        return reader.size();
    QImageReader probing(file);
    return probing.canRead() ? probing.size() : QSize();
}

bool Opaque(const QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        if (!std::all_of(row, row + picture.width(), [](QRgb pixel) { return qAlpha(pixel) == 255; }))
            return false;
    }
    return true;
}

// Qt draws a picture straight onto a window only in its own formats, RGB32
// or premultiplied ARGB; any other it converts row by row while drawing, a
// tall one in parts on its thread pool while the painter waits. A PNG with
// an alpha channel reads as plain ARGB, even when every pixel is opaque.
void MakeDrawable(QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return;
    case QImage::Format_ARGB32:
        if (Opaque(picture)) {
            picture.reinterpretAsFormat(QImage::Format_RGB32);
            return;
        }
        break;
    default:
        break;
    }
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QImage ReadPicture(const QString& file)
{
    QImageReader reader;
    QImage picture = NamedReader(reader, file).read();
    if (picture.isNull())
        picture = QImage(file);
    if (!picture.isNull())
        MakeDrawable(picture);
    return picture;
}

QApplication* Application() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

void TakeOffStyle(Kit& kit)
{
    if (kit.style) {
        kit.style->TakeOff();
        kit.style = nullptr;
        // The application deletes the skin's style with the one it wraps.
        QApplication::setStyle(kit.styleBefore);
    }
    if (!kit.sheetApplied)
        return;
    if (QApplication* app = Application())
        app->setStyleSheet(kit.sheetBefore);
    kit.sheetApplied = false;
}

void PutOnStyle(Kit& kit, const std::string& styleSheet)
{
    QApplication* app = Application();
    if (!app || styleSheet.empty())
        return;
    const QString sheet = QString::fromStdString(styleSheet);
    if (std::optional<SkinSheet> split = SkinSheet::Split(sheet)) {
        kit.styleBefore = QApplication::style()->name();
        kit.style = new SkinStyle(QStyleFactory::create(kit.styleBefore), std::move(*split));
        QApplication::setStyle(kit.style);
        return;
    }
    kit.sheetBefore = app->styleSheet();
    app->setStyleSheet(sheet);
    kit.sheetApplied = true;
}

std::map<std::string, LoadedObject> LoadObjects(const SkinFile& skin)
{
    std::map<std::string, LoadedObject> loaded;
    for (const auto& [name, object] : skin.objects) {
        LoadedObject entry;
        QSize size;
        if (!object.image.empty()) {
            const QString file = QString::fromStdString(object.image.string());
            // The header tells the size; the picture is decoded when drawn.
            size = PictureSize(file);
            if (size.isValid())
                entry.image = file;
            else
                TraceMessage("skin object %s: picture %s not readable", name.c_str(), object.image.c_str());
        }
        if (object.rect)
            entry.rect = *object.rect;
        else if (!entry.image.isEmpty())
            entry.rect = SkinRect{0, 0, size.width(), size.height()};
        else
            continue;  // neither picture nor rectangle: nothing the program could use
        loaded.emplace(name, std::move(entry));
    }
    return loaded;
}

}  // namespace

int Initialize(void*, const std::string& applicationName, int, const void*)
{
    Kit& kit = TheKit();
    std::lock_guard guard(kit.lock);
    kit.initialised = true;
    kit.applicationName = applicationName;
    return 1;
}

void Exit()
{
    Kit& kit = TheKit();
    std::lock_guard guard(kit.lock);
    TakeOffStyle(kit);
    kit.objects.clear();
    kit.prepared.clear();
    kit.decoders.clear();
    kit.openObjects.clear();
    kit.initialised = false;
}

int LoadSkinFile(const std::string& path)
{
    Kit& kit = TheKit();
    std::lock_guard guard(kit.lock);
    if (!kit.initialised)
        return 0;
    std::optional<SkinFile> skin = ReadSkinFile(path);
    if (!skin) {
        TraceMessage("no skin file %s", path.c_str());
        return 0;
    }
    kit.objects = LoadObjects(*skin);
    kit.prepared.clear();
    kit.decoders.clear();
    TakeOffStyle(kit);
    PutOnStyle(kit, skin->styleSheet);
    return 1;
}

int DrawObject(QWidget* window, const std::string& objectName, const std::string&)
{
    if (!window)
        return 0;
    QString file;
    std::future<QImage> prepared;
    {
        Kit& kit = TheKit();
        std::lock_guard guard(kit.lock);
        auto found = kit.objects.find(objectName);
        if (found == kit.objects.end() || found->second.image.isEmpty())
            return 0;
        file = found->second.image;
        if (auto ahead = kit.prepared.find(objectName); ahead != kit.prepared.end()) {
            prepared = std::move(ahead->second);
            kit.prepared.erase(ahead);
        }
    }
    QImage image = prepared.valid() ? prepared.get() : ReadPicture(file);
    if (image.isNull()) {
        TraceMessage("skin object %s: picture not readable", objectName.c_str());
        return 0;
    }
    window->setProperty(kDrawnObjectProperty, QString::fromStdString(objectName));
    if (auto* label = qobject_cast<QLabel*>(window)) {
        label->setPixmap(QPixmap::fromImage(std::move(image)));
        return 1;
    }
    QObject* painted = window->findChild<QObject*>(kPainterName, Qt::FindDirectChildrenOnly);
    if (auto* painter = dynamic_cast<ObjectPainter*>(painted))
        painter->SetImage(std::move(image));
    else
        window->installEventFilter(new ObjectPainter(window, std::move(image)));
    window->update();
    return 1;
}

int PrepareObject(const std::string& objectName) { return PrepareObjects({objectName}); }

int PrepareObjects(const std::vector<std::string>& objectNames)
{
    Kit& kit = TheKit();
    std::lock_guard guard(kit.lock);
    std::erase_if(kit.decoders, [](const std::future<void>& decoder) {
        return decoder.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    std::vector<std::string> names;
    std::vector<std::pair<QString, std::promise<QImage>>> jobs;
    for (const std::string& name : objectNames) {
        auto found = kit.objects.find(name);
        if (found == kit.objects.end() || found->second.image.isEmpty() || kit.prepared.count(name) != 0 ||
            std::find(names.begin(), names.end(), name) != names.end())
            continue;
        names.push_back(name);
        jobs.emplace_back(found->second.image, std::promise<QImage>());
    }
    if (jobs.empty())
        return 0;
    std::vector<std::future<QImage>> pictures;
    for (auto& job : jobs)
        pictures.push_back(job.second.get_future());
    // One thread for them all, in the order asked: each picture is ready as
    // soon as it is decoded.
    try {
        kit.decoders.push_back(std::async(std::launch::async, [jobs = std::move(jobs)]() mutable {
            for (auto& [file, picture] : jobs)
                picture.set_value(ReadPicture(file));
        }));
    } catch (const std::system_error&) {
        // Without a thread the pictures are read when they are drawn.
        return 0;
    }
    for (size_t n = 0; n < names.size(); ++n)
        kit.prepared.emplace(names[n], std::move(pictures[n]));
    return static_cast<int>(names.size());
}

ObjectHandle OpenObject(const std::string& objectName)
{
    Kit& kit = TheKit();
    std::lock_guard guard(kit.lock);
    auto found = kit.objects.find(objectName);
    if (found == kit.objects.end())
        return 0;
    ObjectHandle handle = kit.nextHandle++;
    kit.openObjects.emplace(handle, found->second.rect);
    return handle;
}

int GetObjectRect(ObjectHandle object, SkinRect* rect, int* value)
{
    Kit& kit = TheKit();
    std::lock_guard guard(kit.lock);
    auto found = kit.openObjects.find(object);
    if (found == kit.openObjects.end() || !rect)
        return 0;
    *rect = found->second;
    if (value)
        *value = 0;
    return 1;
}

void CloseObject(ObjectHandle object)
{
    Kit& kit = TheKit();
    std::lock_guard guard(kit.lock);
    kit.openObjects.erase(object);
}

}  // namespace skinkit
