/*
 * Records addresses the program asks the desktop to open, and drives modal windows from tests.
 */
#include "tests/ui/UrlRecorder.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QTimer>

namespace {

const char* const kSchemes[] = {"http", "https", "mailto", "file"};

}  // namespace

UrlRecorder::UrlRecorder()
{
    // Qt calls the handler by name, so "open" must remain a slot. Handlers apply to the whole
    // process until the destructor removes them.
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const char* scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlRecorder::open(const QUrl& url) { urls.append(url); }

namespace uitest {

void WhenModal(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        act(modal);
        // A different dialog opened by act stays open.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()); dialog && dialog == modal)
            dialog->reject();
    });
}

}  // namespace uitest
