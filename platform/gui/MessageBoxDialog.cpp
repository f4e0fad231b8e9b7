#include "platform/gui/MessageBoxDialog.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "platform/MessageBox.h"

namespace platform {
namespace {

struct ButtonSpec {
    int answer;
    const char* text;  // as a German Windows labels them
    QMessageBox::ButtonRole role;
};

std::vector<ButtonSpec> ButtonsOf(uint32_t flags)
{
    const ButtonSpec ok{IDOK, "OK", QMessageBox::AcceptRole};
    const ButtonSpec cancel{IDCANCEL, "Abbrechen", QMessageBox::RejectRole};
    const ButtonSpec yes{IDYES, "&Ja", QMessageBox::YesRole};
    const ButtonSpec no{IDNO, "&Nein", QMessageBox::NoRole};
    const ButtonSpec abort{IDABORT, "&Abbrechen", QMessageBox::RejectRole};
    const ButtonSpec retry{IDRETRY, "&Wiederholen", QMessageBox::AcceptRole};
    const ButtonSpec ignore{IDIGNORE, "&Ignorieren", QMessageBox::AcceptRole};
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    default: return {ok};
    }
}

QMessageBox::Icon IconOf(uint32_t flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

int AnswerOf(QMessageBox* box, uint32_t flags)
{
    QAbstractButton* clicked = box->clickedButton();
    if (clicked && clicked->property("answer").isValid())
        return clicked->property("answer").toInt();
    // Closed without a button: Windows answers Cancel where there is one, OK
    // for a box with nothing else.
    for (const ButtonSpec& b : ButtonsOf(flags)) {
        if (b.answer == IDCANCEL)
            return IDCANCEL;
    }
    return DefaultMessageBoxAnswer(flags);
}

int ShowOnThisThread(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags)
{
    std::unique_ptr<QMessageBox> box(BuildMessageBoxDialog(owner, text, caption, flags));
    if (flags & MB_SETFOREGROUND) {
        QMessageBox* shown = box.get();
        QTimer::singleShot(0, shown, [shown] {
            shown->raise();
            shown->activateWindow();
        });
    }
    box->exec();
    return AnswerOf(box.get(), flags);
}

bool HasVisibleScreen()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace

QMessageBox* BuildMessageBoxDialog(QWidget* owner, const std::string& text, const std::string& caption,
                                   uint32_t flags)
{
    auto* box = new QMessageBox(owner);
    box->setWindowTitle(QString::fromStdString(caption));
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdString(text));
    box->setIcon(IconOf(flags));
    // Texts with line breaks of their own are laid out line by line, as the
    // system's box does; Qt would wrap them again at half a screen and leave
    // ragged lines. Only what still does not fit is wrapped.
    QLabel* ownLines = nullptr;
    int available = 1024;
    if (text.find('\n') != std::string::npos) {
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            int widest = 0;
            const QFontMetrics metrics(label->font());
            for (const QString& line : label->text().split(QLatin1Char('\n')))
                widest = std::max(widest, metrics.horizontalAdvance(line));
            const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
            if (screen)
                available = screen->availableGeometry().width();
            label->setMinimumWidth(std::min(widest + 2, available * 3 / 5));
            ownLines = label;
        }
    }
    std::vector<ButtonSpec> specs = ButtonsOf(flags);
    size_t defaultIndex = (flags & MB_DEFBUTTON3) ? 2 : (flags & MB_DEFBUTTON2) ? 1 : 0;
    if (defaultIndex >= specs.size())
        defaultIndex = 0;
    for (size_t i = 0; i < specs.size(); ++i) {
        QPushButton* button = box->addButton(QString::fromUtf8(specs[i].text), specs[i].role);
        button->setProperty("answer", specs[i].answer);
        if (i == defaultIndex)
            box->setDefaultButton(button);
        if (specs[i].answer == IDCANCEL || specs.size() == 1)
            box->setEscapeButton(button);
    }
    // Qt makes the box at most the screen's width less 480 pixels wide (1000
    // at most; the whole width on screens up to 1024) and cuts off what is
    // wider: beside the icon and the margins the text takes what is left of
    // that, and a longer line is wrapped there.
    if (ownLines && box->layout()) {
        const int boxLimit = available <= 1024 ? available : std::min(available - 480, 1000);
        box->layout()->activate();
        const int besideText = box->layout()->minimumSize().width() - ownLines->minimumWidth();
        if (ownLines->minimumWidth() + besideText > boxLimit)
            ownLines->setMinimumWidth(std::max(0, boxLimit - besideText));
    }
    // An owned application-modal box blocks its owner's window; one without
    // owner, a task-modal and a system-modal one the whole program. The
    // system-modal box has no system to stop here, so it at least stays on top.
    bool ownedOnly = owner && (flags & (MB_SYSTEMMODAL | MB_TASKMODAL)) == 0;
    box->setWindowModality(ownedOnly ? Qt::WindowModal : Qt::ApplicationModal);
    if (flags & (MB_SYSTEMMODAL | MB_TOPMOST))
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box;
}

int ShowMessageBoxDialog(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app))
        return 0;
    if (QThread::currentThread() == app->thread())
        return ShowOnThisThread(owner, text, caption, flags);
    int answer = 0;
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowOnThisThread(owner, text, caption, flags); }, Qt::BlockingQueuedConnection);
    return answer;
}

bool DeclineMessageBoxDialog(QMessageBox* box)
{
    for (const int answer : {IDCANCEL, IDNO, IDABORT, IDOK}) {
        for (QAbstractButton* button : box->buttons()) {
            const QVariant given = button->property("answer");
            if (given.isValid() && given.toInt() == answer) {
                button->click();
                return true;
            }
        }
    }
    return false;
}

void InstallGuiMessageBoxes()
{
    SetMessageBoxDisplay([](void* owner, const std::string& text, const std::string& caption, uint32_t flags) {
        if (!HasVisibleScreen())
            return 0;
        return ShowMessageBoxDialog(static_cast<QWidget*>(owner), text, caption, flags);
    });
}

}  // namespace platform
