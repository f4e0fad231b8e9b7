#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QFont;
class QPushButton;
class QWidget;

// Places a window's controls from template coordinates drawn for the classic
// 8-point dialog font (base units 6 x 13 pixels), scaled to the base units of
// the font the window really gets, as dialog units are. Fonts differ in their
// proportions, so the horizontal scale grows further until every button holds
// the widest text it will show: the whole window widens evenly and no row of
// controls runs into itself.
class DialogTemplate {
public:
    DialogTemplate(QWidget* window, QSize templateSize);

    template <class Control>
    Control* Place(Control* control, const QRect& templateRect)
    {
        m_controls.push_back({control, templateRect});
        return control;
    }
    // A text the button shows later in place of its first one.
    void AlsoShows(QPushButton* button, const QString& text);
    // Sets every control's geometry and the window's fixed size.
    void Apply();

    // The dialog base units of a font: the average width of "A".."Z" and
    // "a".."z", rounded, and the font's height.
    static QSize BaseUnits(const QFont& font);
    // The width a push button needs to show text uncut within its style's
    // frame and margins.
    static int ButtonTextWidth(const QPushButton& button, const QString& text);

private:
    struct Placed {
        QWidget* control;
        QRect rect;
    };
    struct ExtraText {
        QPushButton* button;
        QString text;
    };
    double HorizontalScale(QSize baseUnits) const;

    QWidget* m_window;
    QSize m_templateSize;
    std::vector<Placed> m_controls;
    std::vector<ExtraText> m_extraTexts;
};
