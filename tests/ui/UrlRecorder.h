#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QUrl>
#include <QWidget>

// Takes over what the desktop would open for http, https, mailto and file
// addresses while it lives, and keeps the addresses.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder();
    ~UrlRecorder() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);
};

namespace uitest {

// Calls act with the modal window once the event loop has shown it, then
// closes whatever modal window is still open, so exec() returns.
void WhenModal(std::function<void(QWidget*)> act);

}  // namespace uitest
