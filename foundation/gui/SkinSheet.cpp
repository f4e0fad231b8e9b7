#include "foundation/gui/SkinSheet.h"

#include <algorithm>
#include <iterator>

#include <QStringList>
#include <QWidget>

namespace {

bool IsNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-'); }

// The class of a selector that is a class name, then any states (":hover",
// ":!pressed") and sub-controls ("::section"); empty for any other.
// `stated` tells whether it has any.
QString ClassOf(QStringView selector, bool& stated)
{
    qsizetype at = 0;
    if (selector.isEmpty() || !IsNameStart(selector[0]))
        return {};
    while (at < selector.size() && IsNameChar(selector[at]) && selector[at] != QLatin1Char('-'))
        ++at;
    const QString className = selector.left(at).toString();
    stated = at < selector.size();
    while (at < selector.size()) {
        if (selector[at] != QLatin1Char(':'))
            return {};
        ++at;
        if (at < selector.size() && selector[at] == QLatin1Char(':'))
            ++at;
        else if (at < selector.size() && selector[at] == QLatin1Char('!'))
            ++at;
        if (at >= selector.size() || !IsNameStart(selector[at]))
            return {};
        while (at < selector.size() && IsNameChar(selector[at]))
            ++at;
    }
    return className;
}

QString WithoutComments(const QString& sheet)
{
    QString text;
    qsizetype at = 0;
    while (at < sheet.size()) {
        const qsizetype open = sheet.indexOf(QLatin1String("/*"), at);
        if (open < 0) {
            text += QStringView(sheet).mid(at);
            break;
        }
        text += QStringView(sheet).mid(at, open - at);
        const qsizetype close = sheet.indexOf(QLatin1String("*/"), open + 2);
        if (close < 0)
            break;
        text += QLatin1Char(' ');
        at = close + 2;
    }
    return text;
}

// The colour of a body that sets nothing but the background to a colour.
std::optional<QColor> PlainBackground(const QString& body)
{
    const QStringList declarations = body.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList set;
    for (const QString& declaration : declarations) {
        if (!declaration.trimmed().isEmpty())
            set << declaration.trimmed();
    }
    if (set.size() != 1)
        return std::nullopt;
    const qsizetype colon = set.front().indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString property = set.front().left(colon).trimmed();
    const QString value = set.front().mid(colon + 1).trimmed();
    if (property != QLatin1String("background-color") && property != QLatin1String("background"))
        return std::nullopt;
    if (!QColor::isValidColor(value))
        return std::nullopt;
    return QColor(value);
}

// Whether every declaration of a body is one the style draws or measures:
// none the sheet's style sets on the widget in its polish.
bool DrawnOnly(const QString& body)
{
    static const char* const kDrawn[] = {"background", "border", "color", "padding", "outline"};
    for (const QString& declaration : body.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = declaration.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString property = trimmed.left(trimmed.indexOf(QLatin1Char(':'))).trimmed();
        const bool drawn = std::any_of(std::begin(kDrawn), std::end(kDrawn), [&property](const char* prefix) {
            return property == QLatin1String(prefix) || property.startsWith(QLatin1String(prefix) + QLatin1Char('-'));
        });
        if (!drawn)
            return false;
    }
    return true;
}

}  // namespace

std::optional<SkinSheet> SkinSheet::Split(const QString& sheet)
{
    const QString text = WithoutComments(sheet);
    // Quotes could hide braces; such a sheet is left whole.
    if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('@')))
        return std::nullopt;
    SkinSheet split;
    qsizetype at = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), at);
        if (open < 0) {
            if (!QStringView(text).mid(at).trimmed().isEmpty())
                return std::nullopt;
            break;
        }
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            return std::nullopt;
        const QString selectors = text.mid(at, open - at);
        const QString body = text.mid(open + 1, close - open - 1);
        if (selectors.contains(QLatin1Char('}')) || body.contains(QLatin1Char('{')))
            return std::nullopt;
        const std::optional<QColor> background = PlainBackground(body);
        const bool drawnOnly = DrawnOnly(body);
        for (const QString& selector : selectors.split(QLatin1Char(','))) {
            const QString trimmed = selector.trimmed();
            bool stated = false;
            const QString className = ClassOf(trimmed, stated);
            if (className.isEmpty())
                return std::nullopt;
            split.m_rules.push_back({className.toLatin1(), trimmed + QLatin1String(" {") + body + QLatin1String("}\n"),
                                     stated ? std::nullopt : background, drawnOnly});
        }
        at = close + 1;
    }
    return split;
}

std::vector<const SkinSheetRule*> SkinSheet::RulesFor(const QWidget& widget) const
{
    std::vector<const SkinSheetRule*> rules;
    for (const SkinSheetRule& rule : m_rules) {
        if (widget.inherits(rule.className.constData()))
            rules.push_back(&rule);
    }
    return rules;
}
