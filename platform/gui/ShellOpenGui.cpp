#include "platform/gui/ShellOpenGui.h"

#include <string>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QThread>
#include <QUrl>

#include "platform/Shell.h"

namespace platform {
namespace {

QUrl TargetUrl(const std::string& target)
{
    QString text = QString::fromStdString(target);
    QUrl url(text, QUrl::StrictMode);
    // "c:/x" or "/x" parse as URLs too; only a real scheme of two or more
    // letters is taken as one.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(text);
}

bool OpenWithDesktopServices(const std::string& target)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a desktop behind the window system (offscreen, minimal) Qt
    // has no services to ask; the desktop's own opener may still be there.
    if (!app || QGuiApplication::platformName() == "offscreen" || QGuiApplication::platformName() == "minimal")
        return OpenWithXdgOpen(target);
    QUrl url = TargetUrl(target);
    if (QThread::currentThread() == app->thread())
        return QDesktopServices::openUrl(url);
    bool opened = false;
    QMetaObject::invokeMethod(
        app, [&] { opened = QDesktopServices::openUrl(url); }, Qt::BlockingQueuedConnection);
    return opened;
}

}  // namespace

void InstallGuiShellOpen()
{
    SetShellOpenHandler(OpenWithDesktopServices);
}

}  // namespace platform
