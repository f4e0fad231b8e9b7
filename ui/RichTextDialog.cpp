#include "ui/RichTextDialog.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/Trace.h"
#include "foundation/gui/ControlId.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "ui/RichEditCtrlEx.h"

RichTextDialog::RichTextDialog(QWidget* parent, bool richEdit20, int controlId, const QString& templateTitle)
    : QDialog(parent), m_richEdit20(richEdit20)
{
    setWindowTitle(templateTitle);
    m_richText = richEdit20 ? new CRichEditCtrlEx(this) : new QTextEdit(this);
    SetControlId(m_richText, controlId);
    m_richText->installEventFilter(this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, platform::IDOK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_richText);
    layout->addLayout(buttons);
    resize(420, 300);
}

void RichTextDialog::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

// The text has the focus from the start and nothing to do with Enter: Enter
// is OK, as in every box of the program.
bool RichTextDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_richText && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void RichTextDialog::PrepareRichEdit20()
{
    // Loaded as a file, relative to the current folder; a missing icon
    // leaves the window without one.
    const QIcon icon(QStringLiteral("icon.ico"));
    if (!icon.availableSizes().isEmpty())
        setWindowIcon(icon);
    auto* control = static_cast<CRichEditCtrlEx*>(m_richText);
    connect(control, &CRichEditCtrlEx::anchorClicked, this, &RichTextDialog::OpenLink);
    control->SetAutoURLDetect(true);
    control->setReadOnly(true);
}

void RichTextDialog::SetControlText(const QString& text)
{
    if (m_richEdit20)
        static_cast<CRichEditCtrlEx*>(m_richText)->SetWindowText(text);
    else
        m_richText->setPlainText(text);
}

void RichTextDialog::OpenLink(const QUrl& link)
{
    // The address as the text shows it; one without a scheme ("www.…") is
    // a web page.
    std::string target = link.toString().toStdString();
    if (link.scheme().isEmpty())
        target = "http://" + target;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = platform::ShellOpen(target);
    QApplication::restoreOverrideCursor();
    if (!opened)
        TraceMessage("RichText: cannot open the link");
    accept();
}
