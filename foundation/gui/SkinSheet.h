#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QString>

class QWidget;

// A skin's style sheet taken apart by the widget class each rule is for.
// Qt keeps render rules for every widget polished under a sheet, whether a
// rule concerns it or not, so the skin puts each class's rules on the
// widgets of that class only. That holds the sheet's meaning only while
// every selector is a class name, with states and sub-controls: a rule for
// a class matches the widgets of it and of its subclasses wherever they are.
struct SkinSheetRule {
    QByteArray className;
    QString text;  // the rule for this one selector
    QString states;  // what follows the class name in the selector
    QString body;    // the declarations
    // The colour of a rule that only paints a widget's background, in any
    // state; painted for a window, a sheet on it would style all inside.
    std::optional<QColor> background;
    // Whether the rule sets only what is drawn or measured through the
    // style (backgrounds, borders, the text colour, padding, outlines), and
    // nothing the sheet's style puts on the widget itself when it polishes
    // it (a font, size limits, properties).
    bool drawnOnly = false;
};

// What the rules of a plain push button paint of its face: a background
// colour and a solid border of one width and colour with round corners,
// each of which may depend on the button's state. The skin's style paints
// such a face itself: the sheet's style draws every corner as two arcs of
// 45 degrees, and their sines and cosines fault in a quarter of a megabyte
// of the maths library's tables; whole quarters of a circle need none.
class SkinButtonFace {
public:
    struct Look {
        QColor background;
        int border = 0;
        QColor borderColour;
        int radius = 0;
    };

    // None where the rules set anything else that is painted of the face
    // (a picture, a gradient, a margin, an outline, edges of their own), in
    // a unit other than pixels, or for a state other than enabled,
    // disabled, hover, pressed and focus. The text's colour and the padding
    // are left to the sheet's style, which draws the label.
    static std::optional<SkinButtonFace> Of(const std::vector<const SkinSheetRule*>& rules);

    // The look in a state (of QStyle::State), or none where the rules do not
    // give all of it there.
    std::optional<Look> In(unsigned styleState) const;

private:
    struct Rule {
        unsigned needed = 0;    // states the rule is for
        unsigned excluded = 0;  // states it is not for
        int specificity = 0;
        std::optional<QColor> background;
        std::optional<int> border;
        std::optional<bool> solid;
        std::optional<QColor> borderColour;
        std::optional<int> radius;
    };
    std::vector<Rule> m_rules;
};

class SkinSheet {
public:
    // None for a sheet with any other selector (an id, a property, a
    // descendant, ...) or one it cannot take apart: such a sheet belongs on
    // the whole application.
    static std::optional<SkinSheet> Split(const QString& sheet);

    // The rules for the widget's classes, in the sheet's order, so the later
    // of two equal rules still wins.
    std::vector<const SkinSheetRule*> RulesFor(const QWidget& widget) const;
    bool Empty() const { return m_rules.empty(); }

private:
    std::vector<SkinSheetRule> m_rules;
};
