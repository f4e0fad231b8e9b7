/*
 * Turns written markup into formatting in three steps: escapes become marker characters, the
 * markers are taken out with their positions noted, and those positions become formatted ranges.
 * The control must already hold the extracted text when ApplyMarkers runs, because the positions
 * count in it. No state is kept between calls.
 */
#include "ui/RichTextMarkup.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace richtext {

namespace {

void ReplaceAll(std::string& text, const std::string& from, char to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
        text.replace(at, from.size(), 1, to);
}

void FormatPairs(QTextEdit* control, const std::vector<int>& positions, const QTextCharFormat& format)
{
    if (positions.size() % 2 != 0)
        return;
    for (size_t i = 0; i + 1 < positions.size(); i += 2) {
        QTextCursor cursor(control->document());
        cursor.setPosition(positions[i]);
        cursor.setPosition(positions[i + 1], QTextCursor::KeepAnchor);
        // Merging sets only the given property, so bold and underlined ranges can overlap.
        cursor.mergeCharFormat(format);
    }
}

}  // namespace

std::string ConvertMarkup(std::string text)
{
    ReplaceAll(text, "\\b", kBoldMarker);
    ReplaceAll(text, "\\v", kUnderlineMarker);
    return text;
}

MarkedText ExtractMarkers(const QString& text)
{
    MarkedText marked;
    // The control keeps one character per line break.
    marked.text.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Dropping the CR of a CRLF keeps later positions right: "a", CRLF, marker, "b", marker
        // gives 2 and 3.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == QChar(kBoldMarker) || c == QChar(kUnderlineMarker)) {
            auto& list = c == QChar(kBoldMarker) ? marked.bold : marked.underline;
            // With 101 markers of a kind, 100 are kept: an even count, so 50 pairs get formatted.
            if (list.size() < kMaxMarkers)
                list.push_back(static_cast<int>(marked.text.size()));
            continue;
        }
        marked.text.append(c);
    }
    return marked;
}

void ApplyMarkers(QTextEdit* control, const MarkedText& marked)
{
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    FormatPairs(control, marked.bold, bold);
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    FormatPairs(control, marked.underline, underline);
}

}  // namespace richtext
