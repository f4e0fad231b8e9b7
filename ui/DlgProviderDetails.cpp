/*
 * Shows the provider details in one of two rich-text windows. Callers fill CDlgProviderdetails_95,
 * and its ShowModal either passes title and text on to a CDlgProviderDetails or shows itself.
 */
#include "ui/DlgProviderDetails.h"

#include "foundation/Trace.h"
#include "ui/RichEditCtrlEx.h"

namespace {

const QString kTemplateTitle = QStringLiteral("Providerdetails");

// An empty title keeps the template title set by the constructor.
void ShowTitleAndText(RichTextDialog& window, const std::string& title, const std::string& text)
{
    if (!title.empty())
        window.setWindowTitle(QString::fromStdString(title));
    window.SetControlText(QString::fromStdString(text));
}

}  // namespace

CDlgProviderdetails_95::CDlgProviderdetails_95(QWidget* parent) : RichTextDialog(parent, false, 1114, kTemplateTitle)
{
}

void CDlgProviderdetails_95::ShowModal()
{
    const bool loaded = LoadRichEdit20();
    TraceMessage("DlgProviderdetails dll = %x", loaded ? 1u : 0u);
    // Both conditions are needed: a loaded library alone is not enough, and otherwise the older
    // window runs.
    if (loaded && IsRichEdit20Initialized()) {
        CDlgProviderDetails window(nullptr);
        window.SetTitle(m_title);
        window.SetText(m_text);
        window.exec();
        return;
    }
    exec();
}

void CDlgProviderdetails_95::OnInitDialog() { ShowTitleAndText(*this, m_title, m_text); }

CDlgProviderDetails::CDlgProviderDetails(QWidget* parent) : RichTextDialog(parent, true, 1061, kTemplateTitle) {}

void CDlgProviderDetails::OnInitDialog()
{
    PrepareRichEdit20();
    ShowTitleAndText(*this, m_title, m_text);
    // ShowModal creates this window without a parent, so nothing else keeps it above the calling
    // window.
    raise();
    activateWindow();
}
