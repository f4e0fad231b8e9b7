#include "ui/DlgMessage.h"

#include <QTextCursor>
#include <QTextEdit>

#include "ui/RichEditCtrlEx.h"
#include "ui/RichTextMarkup.h"

namespace {

const QString kTemplateTitle = QStringLiteral("Vorlando Tipp des Tages");

// What both message windows do once created: localise, title, text with its
// marked passages, caret to the start.
void InitMessageWindow(RichTextDialog& window, const KelpoStrings& strings, const std::string& title, int helpMode,
                       const std::string& text)
{
    strings.LocalizeDialog(&window, "DlgMessage");
    if (helpMode == 1)
        window.setWindowTitle(QStringLiteral("Hilfesystem Vorlando"));
    else if (!title.empty())
        window.setWindowTitle(QString::fromStdString(title));
    const richtext::MarkedText marked = richtext::ExtractMarkers(QString::fromStdString(text));
    window.SetControlText(marked.text);
    richtext::ApplyMarkers(window.RichText(), marked);
    QTextCursor start(window.RichText()->document());
    window.RichText()->setTextCursor(start);
}

}  // namespace

CDlgMessage_95::CDlgMessage_95(QWidget* parent, const std::string& title)
    : RichTextDialog(parent, false, 1114, kTemplateTitle), m_parent(parent), m_title(title)
{
}

void CDlgMessage_95::ShowModal(int)
{
    m_text = richtext::ConvertMarkup(m_text);
    // A window with nothing to read only makes the user close it; a message
    // file without the tip it is opened for (the tariff-update tip after a
    // download from the options) left one, with the line held up meanwhile.
    if (richtext::ExtractMarkers(QString::fromStdString(m_text)).text.trimmed().isEmpty())
        return;
    if (LoadRichEdit20() && IsRichEdit20Initialized()) {
        CDlgMessage window(m_parent, m_title);
        window.SetHelpMode(m_helpMode);
        window.SetText(m_text);
        window.exec();
        return;
    }
    exec();
}

void CDlgMessage_95::OnInitDialog()
{
    InitMessageWindow(*this, m_strings, m_title, m_helpMode, m_text);
}

CDlgMessage::CDlgMessage(QWidget* parent, const std::string& title)
    : RichTextDialog(parent, true, 1061, kTemplateTitle), m_title(title)
{
}

void CDlgMessage::OnInitDialog()
{
    PrepareRichEdit20();
    InitMessageWindow(*this, m_strings, m_title, m_helpMode, m_text);
    raise();
    activateWindow();
}
