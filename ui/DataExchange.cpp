/*
 * Moves values between a dialog's controls and variables, and keeps dialogs at a usable size and
 * place on the screen. The readers fetch the control by id, check its text and on failure go
 * through Refuse to RefuseField, which shows the message and returns the focus to the field. The
 * sizing functions build on KeepFrameOnScreen, which FrameKeeper calls again once the window
 * manager has added its frame, because the frame's size is unknown before that.
 */
#include "ui/DataExchange.h"

#include <algorithm>
#include <charconv>

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "foundation/KelpoStrings.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

namespace {

// The class library's own texts, under its resource numbers.
constexpr int kParseIntText = 61712;
constexpr int kParseIntRangeText = 61714;
constexpr int kParseStringSizeText = 61716;
constexpr int kParseDateText = 61720;
constexpr int kProgramTitle = 138;

// Null when the id is missing or belongs to another kind of control. The writers then do nothing
// and the readers see an empty text.
QLineEdit* Edit(QWidget* dialog, int controlId) { return qobject_cast<QLineEdit*>(FindControl(dialog, controlId)); }

std::string EditText(QWidget* dialog, int controlId)
{
    QLineEdit* edit = Edit(dialog, controlId);
    return edit ? edit->text().toStdString() : std::string();
}

// "%1", "%2" of the class library's texts.
std::string FillArguments(std::string text, const std::string& first, const std::string& second = {})
{
    // Replaces the first "%1", then the first "%2", and skips a mark that is absent. The 2 below
    // is the length of either mark. With 1 and 99, "%1 to %2" becomes "1 to 99".
    for (auto [mark, value] : {std::pair{"%1", first}, std::pair{"%2", second}}) {
        size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, 2, value);
    }
    return text;
}

// The result is false in every case, so that a reader can return it straight as its own.
bool Refuse(QWidget* dialog, int controlId, const std::string& text)
{
    RefuseField(dialog, controlId, text, KelpoStrings().GetString(kProgramTitle));
    return false;
}

}  // namespace

bool ParseDialogInt(std::string_view text, int& value)
{
    text = platform::TrimBlanks(text);
    // from_chars takes a minus sign but no plus, so the plus is removed first: "+7" is read as 7,
    // while a lone "+" leaves nothing and is refused.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int parsed = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Both tests are needed: "99999999999" gives an out-of-range error, while "12a" yields 12
    // without an error but stops before the end.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

void WriteIntField(QWidget* dialog, int controlId, int value) { WriteTextField(dialog, controlId, std::to_string(value)); }

void WriteTextField(QWidget* dialog, int controlId, const std::string& text)
{
    if (QLineEdit* edit = Edit(dialog, controlId))
        edit->setText(QString::fromStdString(text));
}

bool ReadIntField(QWidget* dialog, int controlId, int& value)
{
    if (ParseDialogInt(EditText(dialog, controlId), value))
        return true;
    return Refuse(dialog, controlId, KelpoStrings().GetString(kParseIntText));
}

bool ReadIntFieldInRange(QWidget* dialog, int controlId, int& value, int minimum, int maximum)
{
    if (!ReadIntField(dialog, controlId, value))
        return false;
    // value already holds the number read, so after a refusal it may lie outside the range;
    // callers must go by the result.
    if (value >= minimum && value <= maximum)
        return true;
    return Refuse(dialog, controlId,
                  FillArguments(KelpoStrings().GetString(kParseIntRangeText), std::to_string(minimum),
                                std::to_string(maximum)));
}

bool ReadTextField(QWidget* dialog, int controlId, std::string& value, int maxChars)
{
    QLineEdit* edit = Edit(dialog, controlId);
    QString text = edit ? edit->text() : QString();
    if (maxChars > 0 && text.size() > maxChars)
        return Refuse(dialog, controlId,
                      FillArguments(KelpoStrings().GetString(kParseStringSizeText), std::to_string(maxChars)));
    value = text.toStdString();
    return true;
}

void WriteDateField(QWidget* dialog, int controlId, const COleDateTime& date)
{
    // A date that is not valid, a null one included, empties the edit.
    WriteTextField(dialog, controlId, date.GetStatus() == COleDateTime::valid ? date.Format("%d.%m.%Y") : "");
}

bool ReadDateField(QWidget* dialog, int controlId, COleDateTime& date)
{
    // Parsed into a local first, so that a refused text leaves the caller's date as it was.
    COleDateTime parsed;
    if (parsed.ParseDateTime(platform::TrimBlanks(EditText(dialog, controlId)))) {
        date = parsed;
        return true;
    }
    return Refuse(dialog, controlId, KelpoStrings().GetString(kParseDateText));
}

void WriteCheckField(QWidget* dialog, int controlId, bool checked)
{
    if (auto* box = qobject_cast<QAbstractButton*>(FindControl(dialog, controlId)))
        box->setChecked(checked);
}

bool ReadCheckField(QWidget* dialog, int controlId)
{
    auto* box = qobject_cast<QAbstractButton*>(FindControl(dialog, controlId));
    return box && box->isChecked();
}

void RefuseField(QWidget* dialog, int controlId, const std::string& text, const std::string& caption)
{
    platform::MessageBox(dialog, text, caption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    QWidget* control = FindControl(dialog, controlId);
    if (!control)
        return;
    control->setFocus();
    if (QLineEdit* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
}

QHBoxLayout* OkCancelHelpRow(QDialog* dialog, const char* helpText, int helpControlId,
                             const std::function<void()>& onHelp)
{
    auto* ok = WithControlId(new QPushButton(QStringLiteral("OK"), dialog), platform::IDOK);
    auto* cancel = WithControlId(new QPushButton(QStringLiteral("Abbrechen"), dialog), platform::IDCANCEL);
    auto* help = WithControlId(new QPushButton(QString::fromUtf8(helpText), dialog), helpControlId);
    ok->setDefault(true);
    // accept and reject are virtual, so a dialog's own override runs even though the base class is
    // named here.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, dialog, onHelp);

    // The row has no parent until the caller adds it to a layout; the buttons already belong to
    // the dialog.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    return buttons;
}

void FitToWrappedTexts(QDialog* dialog, int width)
{
    QLayout* layout = dialog ? dialog->layout() : nullptr;
    if (!layout)
        return;
    // The width first: the layout's activation lays the wrapped texts out
    // for the dialog's width, which is then the width it keeps.
    const int w = std::max(width, layout->minimumSize().width());
    dialog->resize(w, dialog->height());
    layout->activate();
    const int h = std::max(layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : 0,
                           layout->totalMinimumSize().height());
    dialog->setMinimumSize(w, h);
    dialog->resize(w, h);
}

void KeepDialableCharacters(QLineEdit* edit)
{
    edit->setMaxLength(10);  // the longest prefix the dialing library takes
    // textEdited follows the user's editing only, so the setText below does not call this again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        static const QString kDialable = QStringLiteral("0123456789*#,!@WwPpTt -iImM");
        QString kept;
        // setText moves the cursor to the end, so its place is worked out here: one step back for
        // each dropped character before it. With "0x1" and the cursor at 2, the x at index 1 drops
        // out, "01" remains and the cursor goes to 1.
        int cursor = edit->cursorPosition();
        for (int i = 0; i < text.size(); ++i) {
            if (kDialable.contains(text[i]))
                kept += text[i];
            else if (i < edit->cursorPosition())
                --cursor;
        }
        if (kept != text) {
            edit->setText(kept);
            edit->setCursorPosition(std::max(cursor, 0));
        }
    });
}

namespace {

// Until the window manager has framed a window, its frame is not known:
// once it is, the window is fitted again with it.
class FrameKeeper : public QObject {
public:
    // The window is the parent and deletes the keeper along with itself.
    FrameKeeper(QWidget* window, std::function<void()> beforeFit)
        : QObject(window), m_window(window), m_beforeFit(std::move(beforeFit))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWindow* handle = m_window->windowHandle();
        if (watched == m_window && event->type() == QEvent::Show && handle) {
            Fit();
            // The native window is watched only until its first exposure after a show, so the
            // second fit happens once and later exposures do not move a window the user has
            // placed.
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
        } else if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            handle->removeEventFilter(this);
            Fit();
        }
        return false;
    }

private:
    void Fit()
    {
        if (m_beforeFit)
            m_beforeFit();
        KeepFrameOnScreen(m_window);
    }

    QWidget* m_window;
    std::function<void()> m_beforeFit;
};

}  // namespace

QPoint FramePlaceOnScreen(const QRect& frame, const QRect& area)
{
    QPoint to = frame.topLeft();
    // On an area from 0 to 1023, a frame 300 wide at 900 moves to 1023 - 300 + 1 = 724. One 1200
    // wide would get -176, and the outer max brings it back to 0.
    to.setX(std::max(area.left(), std::min(to.x(), area.right() - frame.width() + 1)));
    // Here min and max are nested the other way round, so the bottom edge wins. On an area from 0
    // to 767, a frame 900 high goes to 767 - 900 + 1 = -132 and ends exactly at 767.
    to.setY(std::min(std::max(area.top(), to.y()), area.bottom() - frame.height() + 1));
    return to;
}

void KeepFrameOnScreen(QWidget* window)
{
    const QScreen* where = window->screen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    const QSize frameSize = window->frameGeometry().size() - window->size();
    // No smaller than its layout allows: asked to, a window may come back
    // at its old place.
    const QSize fits = window->size().boundedTo(area.size() - frameSize).expandedTo(window->minimumSizeHint());
    if (fits != window->size())
        window->resize(fits);
    const QRect frame = window->frameGeometry();
    // For a top-level window move places the frame, not the client area, so frame coordinates are
    // compared and passed.
    if (const QPoint to = FramePlaceOnScreen(frame, area); to != frame.topLeft())
        window->move(to);
}

void ResizeWithinScreen(QWidget* dialog, QSize size)
{
    if (const QScreen* where = dialog->screen())
        size = size.boundedTo(where->availableGeometry().size());
    dialog->resize(size);
    KeepFrameOnScreenWhenShown(dialog);
}

void KeepFrameOnScreenWhenShown(QWidget* window, std::function<void()> beforeFit)
{
    new FrameKeeper(window, std::move(beforeFit));
}

QSize FrameExtent(const QWidget* window)
{
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    for (const QWidget* framed : {window, parent}) {
        if (!framed)
            continue;
        const QSize extent = framed->frameGeometry().size() - framed->size();
        // Without a frame both sizes are equal and the extent is 0 by 0; the parent's window is
        // tried next.
        if (extent.width() > 0 || extent.height() > 0)
            return extent.expandedTo(QSize(0, 0));
    }
    return {};
}

