/*
 * Takes a style sheet's text apart into one rule for each selector and works out from such rules
 * how a button's face looks in a given state. Split strips the comments, cuts at the braces and
 * keeps class name, states and body apart; RulesFor then picks the rules that concern a widget.
 * SkinButtonFace::Of parses rules of that form into state masks and optional values, which In
 * merges for one state. Both parsers are all or nothing: one thing they do not understand gives no
 * result, rather than a partial one that would look different.
 */
#include "foundation/gui/SkinSheet.h"

#include <algorithm>
#include <iterator>

#include <QStringList>
#include <QStyle>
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
    // A hyphen ends the class name although IsNameChar takes it, for state names may hold one.
    // "My-Button" therefore stops at the hyphen, which is no colon, and is refused below.
    while (at < selector.size() && IsNameChar(selector[at]) && selector[at] != QLatin1Char('-'))
        ++at;
    const QString className = selector.left(at).toString();
    stated = at < selector.size();
    // Each round takes one colon, an optional second colon or "!", and a name.
    // "QPushButton:hover:!pressed" takes two rounds and gives "QPushButton"; in "QFrame QLabel"
    // the space is no colon, so a descendant selector gives an empty name.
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
        // A comment that is never closed swallows the rest of the sheet.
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
    // Blank pieces, as after a trailing semicolon, were dropped above and do not count. Two
    // declarations give none, even if both set the background.
    if (set.size() != 1)
        return std::nullopt;
    const qsizetype colon = set.front().indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString property = set.front().left(colon).trimmed();
    const QString value = set.front().mid(colon + 1).trimmed();
    if (property != QLatin1String("background-color") && property != QLatin1String("background"))
        return std::nullopt;
    // A gradient or a picture is not a colour name, so it ends here.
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
            // The hyphen keeps the match to whole words: "border-radius" belongs to "border",
            // while "borderless" would not. A body without declarations passes, as nothing in it
            // speaks against it.
            return property == QLatin1String(prefix) || property.startsWith(QLatin1String(prefix) + QLatin1Char('-'));
        });
        if (!drawn)
            return false;
    }
    return true;
}

// The states of a push button as the sheet's style tells them apart.
enum FaceState : unsigned {
    // Single bits, so that a rule's needed and excluded states and the button's own state can be
    // compared as masks. They are not the values of QStyle::State; In translates those.
    kEnabled = 1,
    kDisabled = 2,
    kHover = 4,  // only while enabled
    kPressed = 8,
    kFocus = 16,
};

// 0 means unknown, also for the empty name between the two colons of "::section"; Of gives up on
// it.
unsigned FaceStateNamed(QStringView name)
{
    if (name == u"enabled")
        return kEnabled;
    if (name == u"disabled")
        return kDisabled;
    if (name == u"hover")
        return kHover;
    if (name == u"pressed")
        return kPressed;
    if (name == u"focus")
        return kFocus;
    return 0;
}

// "4px" gives 4. A bare number, even "0", another unit or a negative width gives none, and with it
// the caller drops the whole face.
std::optional<int> Pixels(QStringView value)
{
    if (!value.endsWith(u"px"))
        return std::nullopt;
    bool ok = false;
    const int pixels = value.chopped(2).toInt(&ok);
    return ok && pixels >= 0 ? std::optional<int>(pixels) : std::nullopt;
}

std::optional<QColor> Colour(const QString& value)
{
    // Only the forms both Qt's colour names and the sheet's parser read alike.
    if (!(value.startsWith(QLatin1Char('#')) || (!value.isEmpty() && value.front().isLetter())) ||
        !QColor::isValidColor(value) || value.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return QColor(value);
}

}  // namespace

// The values are copied into the face, which keeps no pointer to the rules. Without rules the
// result is a face for which In never finds a look, not none.
std::optional<SkinButtonFace> SkinButtonFace::Of(const std::vector<const SkinSheetRule*>& rules)
{
    SkinButtonFace face;
    for (const SkinSheetRule* sheetRule : rules) {
        Rule rule;
        rule.specificity = 1;
        // ":hover:!pressed" splits after an empty first part; "::section"
        // has an empty second.
        const QStringList states = sheetRule->states.split(QLatin1Char(':'));
        // Part 0 is the empty text before the first colon. A selector without states has that part
        // alone, so the loop does not run and the rule, with both masks 0, matches in every state.
        for (qsizetype at = 1; at < states.size(); ++at) {
            const QString& state = states[at];
            const bool negated = state.startsWith(QLatin1Char('!'));
            const unsigned named = FaceStateNamed(negated ? QStringView(state).mid(1) : QStringView(state));
            if (!named)
                return std::nullopt;  // a sub-control, or a state not told apart here
            (negated ? rule.excluded : rule.needed) |= named;
            // The class name counts 1 and each state 16, negated or not: ":hover:!pressed" comes
            // to 33, ":hover" to 17 and no state to 1.
            rule.specificity += 0x10;
        }
        for (const QString& declaration : sheetRule->body.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            if (declaration.trimmed().isEmpty())
                continue;
            if (colon < 0)
                return std::nullopt;
            const QString property = declaration.left(colon).trimmed();
            const QString value = declaration.mid(colon + 1).trimmed();
            if (property == QLatin1String("color") || property == QLatin1String("padding") ||
                property.startsWith(QLatin1String("padding-")))
                continue;  // the label's, drawn by the sheet's style
            if (property == QLatin1String("background-color") || property == QLatin1String("background")) {
                // Assigns and tests in one step: the optional stays empty when the value cannot be
                // read, and then the whole face is given up. The branches below do the same.
                if (!(rule.background = Colour(value)))
                    return std::nullopt;
            } else if (property == QLatin1String("border-radius")) {
                if (!(rule.radius = Pixels(value)))
                    return std::nullopt;
            } else if (property == QLatin1String("border-width")) {
                if (!(rule.border = Pixels(value)))
                    return std::nullopt;
            } else if (property == QLatin1String("border-color")) {
                if (!(rule.borderColour = Colour(value)))
                    return std::nullopt;
            } else if (property == QLatin1String("border-style")) {
                if (value != QLatin1String("solid"))
                    return std::nullopt;
                rule.solid = true;
            } else if (property == QLatin1String("border")) {
                // A width, "solid" and a colour, in any order.
                const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                std::optional<int> width;
                std::optional<QColor> colour;
                bool solid = false;
                // A part that is no width leaves `width` empty and is tried as a colour next,
                // which is what makes the order free. A second width, or a colour written with
                // spaces inside, fits no branch and is refused.
                for (const QString& part : parts) {
                    if (part == QLatin1String("solid") && !solid)
                        solid = true;
                    else if (!width && (width = Pixels(part)))
                        continue;
                    else if (!colour && (colour = Colour(part)))
                        continue;
                    else
                        return std::nullopt;
                }
                if (!width || !colour || !solid)
                    return std::nullopt;
                rule.border = width;
                rule.borderColour = colour;
                rule.solid = true;
            } else {
                return std::nullopt;
            }
        }
        // A rule that sets just the label's properties is kept too; it may match in In, but has no
        // value to contribute.
        face.m_rules.push_back(rule);
    }
    return face;
}

std::optional<SkinButtonFace::Look> SkinButtonFace::In(unsigned styleState) const
{
    // Exactly one of enabled and disabled is set, and a disabled button drops the hover even with
    // the mouse over it. Pressed and focus are added independently of that.
    unsigned state = 0;
    if (!(styleState & QStyle::State_Enabled))
        state |= kDisabled;
    else if (styleState & QStyle::State_MouseOver)
        state |= kEnabled | kHover;
    else
        state |= kEnabled;
    if (styleState & QStyle::State_Sunken)
        state |= kPressed;
    if (styleState & QStyle::State_HasFocus)
        state |= kFocus;
    std::vector<const Rule*> matching;
    // All needed bits must be there and no excluded one. ":!pressed" needs 0 and excludes 8: it
    // matches an enabled, hovered button (1 + 4 = 5), but not the same one pressed (13).
    for (const Rule& rule : m_rules) {
        if ((state & rule.needed) == rule.needed && (state & rule.excluded) == 0)
            matching.push_back(&rule);
    }
    // The more states a rule names, the later it counts; of equal ones, the
    // later in the sheet.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const Rule* a, const Rule* b) { return a->specificity < b->specificity; });
    std::optional<QColor> background;
    std::optional<int> border;
    std::optional<bool> solid;
    std::optional<QColor> borderColour;
    std::optional<int> radius;
    // Rules are laid over one another value by value, a later one replacing just what it sets.
    // With a plain rule for a grey background, a border and a radius, and a ":hover" rule for a
    // blue background, the hovered look is blue with the plain rule's border and radius.
    for (const Rule* rule : matching) {
        background = rule->background ? rule->background : background;
        border = rule->border ? rule->border : border;
        solid = rule->solid ? rule->solid : solid;
        borderColour = rule->borderColour ? rule->borderColour : borderColour;
        radius = rule->radius ? rule->radius : radius;
    }
    // A corner narrower than its border is left to the sheet's style (halved,
    // not doubled: a skin may write any radius).
    if (!background || !border || *border == 0 || !solid || !borderColour || !radius || *radius <= *border / 2)
        return std::nullopt;
    // All five values are present here. The halving above is a whole-number one: a border of 3
    // gives 1, so a radius of 1 was refused and 2 passes.
    return Look{*background, *border, *borderColour, *radius};
}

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
            // Only blanks may follow the last rule; selectors without a body make the sheet
            // unusable. An empty sheet passes and gives a result without rules.
            if (!QStringView(text).mid(at).trimmed().isEmpty())
                return std::nullopt;
            break;
        }
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            return std::nullopt;
        const QString selectors = text.mid(at, open - at);
        const QString body = text.mid(open + 1, close - open - 1);
        // Catches a stray closing brace before the selectors and an opening one inside the body.
        // Pairing each "{" with the next "}" is right only without nesting.
        if (selectors.contains(QLatin1Char('}')) || body.contains(QLatin1Char('{')))
            return std::nullopt;
        const std::optional<QColor> background = PlainBackground(body);
        const bool drawnOnly = DrawnOnly(body);
        // A list becomes one rule for each selector, with the body repeated, so each class can get
        // its own. "QLabel, QPushButton:hover" gives two rules, the second with ":hover" as its
        // states. A trailing comma leaves an empty selector, which refuses the sheet.
        for (const QString& selector : selectors.split(QLatin1Char(','))) {
            const QString trimmed = selector.trimmed();
            bool stated = false;
            const QString className = ClassOf(trimmed, stated);
            if (className.isEmpty())
                return std::nullopt;
            // A rule with states or a sub-control loses its plain background, because that colour
            // holds only for part of the widget or part of the time.
            split.m_rules.push_back({className.toLatin1(), trimmed + QLatin1String(" {") + body + QLatin1String("}\n"),
                                     trimmed.mid(className.size()), body, stated ? std::nullopt : background,
                                     drawnOnly});
        }
        at = close + 1;
    }
    return split;
}

// The pointers lead into m_rules, so they hold only as long as this sheet exists and its rules are
// not changed.
std::vector<const SkinSheetRule*> SkinSheet::RulesFor(const QWidget& widget) const
{
    std::vector<const SkinSheetRule*> rules;
    for (const SkinSheetRule& rule : m_rules) {
        // inherits is true for base classes too: a QPushButton gets the rules for QAbstractButton
        // and QWidget along with its own.
        if (widget.inherits(rule.className.constData()))
            rules.push_back(&rule);
    }
    return rules;
}
