#include "ui/RichEditCtrlEx.h"

#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextCursor>

#include "platform/Library.h"

namespace {

bool g_richEdit20 = false;

}  // namespace

bool LoadRichEdit20() { return !platform::IsLibraryMarkedAbsent("RICHED20.DLL"); }

bool InitRichEdit20()
{
    if (!g_richEdit20)
        g_richEdit20 = LoadRichEdit20();
    return g_richEdit20;
}

bool IsRichEdit20Initialized() { return g_richEdit20; }

CRichEditCtrlEx::CRichEditCtrlEx(QWidget* parent) : QTextBrowser(parent)
{
    // Clicks are the owner's business: it opens the address and closes.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void CRichEditCtrlEx::SetAutoURLDetect(bool on)
{
    m_autoUrl = on;
    if (on)
        MarkUrls();
}

void CRichEditCtrlEx::SetWindowText(const QString& text)
{
    setPlainText(text);
    if (m_autoUrl)
        MarkUrls();
}

QList<CRichEditCtrlEx::LinkRange> CRichEditCtrlEx::FindUrls(const QString& text)
{
    // Only what a browser or mail program should get: the downloaded texts
    // must not turn local files or other schemes into something a click runs.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:(?:https?|ftp)://|mailto:|www\.)[^\s<>"]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QList<LinkRange> links;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        QString url = match.captured();
        // Sentence punctuation after an address is not part of it.
        while (!url.isEmpty() && QStringLiteral(".,;:!?)'").contains(url.back()))
            url.chop(1);
        if (url.size() <= 7)
            continue;
        links.append({static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedStart() + url.size()),
                      url});
    }
    return links;
}

void CRichEditCtrlEx::MarkUrls()
{
    QTextDocument* doc = document();
    // The document's text, one position per character as the cursor counts.
    const QString text = doc->toRawText();
    for (const LinkRange& link : FindUrls(text)) {
        QTextCursor cursor(doc);
        cursor.setPosition(link.start);
        cursor.setPosition(link.end, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorHref(link.url);
        format.setFontUnderline(true);
        format.setForeground(QColor(0, 0, 255));
        cursor.mergeCharFormat(format);
    }
}
