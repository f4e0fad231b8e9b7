/*
 * Answers a layout's height queries from a map keyed by width, filled by QLabel's own calculation
 * on a miss. The heights belong to one snapshot of inputs; a differing snapshot or a font change
 * empties the map. Labels that fail the plain-text test bypass both.
 */
#include "foundation/gui/WrappingLabel.h"

#include <QEvent>
#include <QStyle>
#include <QTextDocument>

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

bool WrappingLabel::PlainText() const
{
    if (!pixmap().isNull() || !picture().isNull() || movie() || buddy())
        return false;
    if (textFormat() == Qt::RichText || textFormat() == Qt::MarkdownText)
        return false;
    if (textFormat() == Qt::AutoText && Qt::mightBeRichText(text()))
        return false;
    // Selectable text is laid out by a text document, as rich text is.
    return !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

WrappingLabel::Inputs WrappingLabel::Current() const
{
    // The values fill Inputs by position, so their order must follow its declaration; swapped
    // integers such as margin and indent would still compile.
    return {text(),
            font(),
            static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0),
            margin(),
            indent(),
            frameWidth(),
            contentsMargins(),
            minimumSize(),
            maximumSize(),
            static_cast<int>(layoutDirection()),
            style(),
            logicalDpiX(),
            logicalDpiY()};
}

void WrappingLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        m_heights.clear();
    QLabel::changeEvent(event);
}

int WrappingLabel::heightForWidth(int width) const
{
    if (!PlainText())
        return QLabel::heightForWidth(width);
    Inputs now = Current();
    if (!(now == m_measured)) {
        m_heights.clear();
        m_measured = std::move(now);
    }
    // The 0 only holds the place until the layout below replaces it: width 200 asked twice is laid
    // out once.
    auto [kept, fresh] = m_heights.try_emplace(width, 0);
    if (fresh)
        kept->second = QLabel::heightForWidth(width);
    return kept->second;
}
