#pragma once

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/gui/SkinSheet.h"

// The application's style with a skin's sheet on the widgets its rules are
// for. Under a sheet on the whole application Qt keeps render rules for
// every widget it polishes, whether a rule concerns it or not; here only
// the widgets of the classes the rules name get the sheet, each just its
// rules, as it is polished. A window whose rules only colour its background
// has the colour painted as the sheet would paint it: a sheet on the window
// would style every widget inside it.
//
// Widgets keep the fonts they have under a sheet on the application: there
// a widget counts as styled from the style's first look at it on, and a
// widget made inside a styled one takes the application's font, not its
// parent's (and a parent's later font change does not reach it). The
// windows laid out from templates were measured so.
class SkinStyle : public QProxyStyle {
public:
    // Takes the base style, as QProxyStyle does.
    SkinStyle(QStyle* base, SkinSheet sheet);

    // Takes the skin off every widget it is on; the style itself then draws
    // as its base.
    void TakeOff();

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
    int layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                      Qt::Orientation orientation, const QStyleOption* option, const QWidget* widget) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const override;

private:
    // What the sheet's style marks at its first look at a widget.
    static void Subject(const QWidget* widget);
    // Gives the widget its rules; false when it has none.
    bool Style(QWidget* widget);
    // Notes a widget the skin is on, to take it off again.
    void Remember(QWidget* widget);
    // The hidden button that carries the sheet for a plain push button,
    // or none.
    const QWidget* StampOf(const QWidget* widget) const;
    // Draws a group box's frame as the Fusion style does, from its picture
    // read once as what it is; false where the base style draws it.
    bool DrawGroupBoxFrame(const QStyleOption& option, QPainter& painter, const QWidget* widget) const;
    // Draws a stamped button whose face the skin's style paints itself;
    // false where the stamp's sheet draws all of it.
    bool DrawButton(const QPushButton& stamp, const QStyleOption& option, QPainter& painter) const;

    SkinSheet m_sheet;
    bool m_styling = false;
    std::vector<QPointer<QWidget>> m_styled;
    // Plain push buttons with the same rules are drawn and measured by one
    // hidden button with those rules: Qt keeps the rules once, not once a
    // button. Only rules that are all drawn: what the sheet's style sets on
    // a button in its polish (its font, size limits) would go to the stamp.
    std::map<QString, QPushButton*> m_stamps;
    // The faces of the stamps whose rules the style paints itself.
    std::map<const QPushButton*, SkinButtonFace> m_faces;
    // Holds the stamps, which are no windows, as the buttons are not.
    std::unique_ptr<QWidget> m_stampHolder;
    QHash<const QWidget*, const QPushButton*> m_stamped;
    mutable std::optional<QPixmap> m_groupBoxFrame;
    mutable std::optional<QColor> m_groupBoxMiddle;
};
