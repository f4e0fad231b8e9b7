#include "foundation/gui/DialogTemplate.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kTemplateBaseX = 6;
constexpr int kTemplateBaseY = 13;

int Scaled(int value, double scale)
{
    return static_cast<int>(std::lround(value * scale));
}

}  // namespace

DialogTemplate::DialogTemplate(QWidget* window, QSize templateSize)
    : m_window(window), m_templateSize(templateSize)
{
}

void DialogTemplate::AlsoShows(QPushButton* button, const QString& text)
{
    m_extraTexts.push_back({button, text});
}

QSize DialogTemplate::BaseUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

int DialogTemplate::ButtonTextWidth(const QPushButton& button, const QString& text)
{
    // What the style keeps of a button's width for frame, padding and
    // default indicator, from the label's room in a wide button: this holds
    // for a skin's style sheet as for the plain style. Measured as drawn:
    // the skin's rules come with the polish, as in Qt's own size hints.
    button.ensurePolished();
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = text;
    if (button.autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button.isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    constexpr int kWide = 1000;
    option.rect = QRect(0, 0, kWide, std::max(button.height(), button.fontMetrics().height() * 2));
    const QRect label = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
    const int textWidth = button.fontMetrics().size(Qt::TextShowMnemonic, text).width();
    return textWidth + kWide - label.width();
}

double DialogTemplate::HorizontalScale(QSize baseUnits) const
{
    double scale = static_cast<double>(baseUnits.width()) / kTemplateBaseX;
    auto fit = [&scale](const QPushButton& button, const QRect& rect, const QString& text) {
        if (rect.width() > 0)
            // One pixel spare, as the scaled edges are rounded.
            scale = std::max(scale, static_cast<double>(ButtonTextWidth(button, text) + 1) / rect.width());
    };
    for (const Placed& placed : m_controls) {
        if (auto* button = qobject_cast<QPushButton*>(placed.control)) {
            fit(*button, placed.rect, button->text());
            for (const ExtraText& extra : m_extraTexts)
                if (extra.button == button)
                    fit(*button, placed.rect, extra.text);
        }
    }
    return scale;
}

void DialogTemplate::Apply()
{
    // Measured once: every measure lays the alphabet out again.
    const QSize baseUnits = BaseUnits(m_window->font());
    const double scaleX = HorizontalScale(baseUnits);
    const double scaleY = static_cast<double>(baseUnits.height()) / kTemplateBaseY;
    auto map = [&](const QRect& rect) {
        // Edges are scaled, not sizes, so controls that touch keep touching.
        const int left = Scaled(rect.left(), scaleX);
        const int top = Scaled(rect.top(), scaleY);
        return QRect(left, top, Scaled(rect.left() + rect.width(), scaleX) - left,
                     Scaled(rect.top() + rect.height(), scaleY) - top);
    };
    for (const Placed& placed : m_controls)
        placed.control->setGeometry(map(placed.rect));
    m_window->setFixedSize(map(QRect(QPoint(0, 0), m_templateSize)).size());
}
