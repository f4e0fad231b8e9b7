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
    // The colour of a rule that only paints a widget's background, in any
    // state; painted for a window, a sheet on it would style all inside.
    std::optional<QColor> background;
    // Whether the rule sets only what is drawn or measured through the
    // style (backgrounds, borders, the text colour, padding, outlines), and
    // nothing the sheet's style puts on the widget itself when it polishes
    // it (a font, size limits, properties).
    bool drawnOnly = false;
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
