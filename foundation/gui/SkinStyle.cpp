#include "foundation/gui/SkinStyle.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOption>
#include <QTabBar>
#include <QVariant>
#include <QWidget>
#include <qdrawutil.h>

namespace {

constexpr char kBackgroundProperty[] = "skinBackground";

// The widgets a sheet's style leaves to the widget they are part of: the
// line edit of a combo or spin box, a scroll area's viewport, a combo box's
// list frame, the tab a tab bar drags.
bool PartOfAnother(const QWidget& widget)
{
    const QWidget* parent = widget.parentWidget();
    if (!parent)
        return false;
    if (qobject_cast<const QLineEdit*>(&widget) &&
        (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent)))
        return true;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent); area && area->viewport() == &widget)
        return true;
    if (qobject_cast<const QFrame*>(&widget) && qobject_cast<const QComboBox*>(parent))
        return true;
    return widget.metaObject() == &QWidget::staticMetaObject && qobject_cast<const QTabBar*>(parent);
}

}  // namespace

SkinStyle::SkinStyle(QStyle* base, SkinSheet sheet) : QProxyStyle(base), m_sheet(std::move(sheet)) {}

void SkinStyle::Subject(const QWidget* widget)
{
    if (!widget || widget->testAttribute(Qt::WA_StyleSheet) || widget->windowType() == Qt::Desktop)
        return;
    if (widget->styleSheet().isEmpty() && PartOfAnother(*widget))
        return;
    const_cast<QWidget*>(widget)->setAttribute(Qt::WA_StyleSheet);
}

void SkinStyle::Remember(QWidget* widget)
{
    // Windows come and go while the program runs; the list keeps the live.
    std::erase_if(m_styled, [](const QPointer<QWidget>& styled) { return styled.isNull(); });
    m_styled.emplace_back(widget);
}

bool SkinStyle::Style(QWidget* widget)
{
    const std::vector<const SkinSheetRule*> rules = m_sheet.RulesFor(*widget);
    if (rules.empty())
        return false;
    const bool onlyBackground =
        std::all_of(rules.begin(), rules.end(), [](const SkinSheetRule* rule) { return rule->background; });
    if (widget->isWindow() && onlyBackground) {
        widget->setProperty(kBackgroundProperty, *rules.back()->background);
        widget->setAttribute(Qt::WA_StyledBackground);
        Remember(widget);
        return true;
    }
    QString sheet;
    for (const SkinSheetRule* rule : rules)
        sheet += rule->text;
    // A sheet of the program's own would be replaced; none has one.
    if (widget->styleSheet() == sheet)
        return true;
    const bool drawnOnly =
        std::all_of(rules.begin(), rules.end(), [](const SkinSheetRule* rule) { return rule->drawnOnly; });
    if (drawnOnly && widget->metaObject() == &QPushButton::staticMetaObject && widget->children().isEmpty()) {
        QPushButton*& stamp = m_stamps[sheet];
        if (!stamp) {
            if (!m_stampHolder)
                m_stampHolder = std::make_unique<QWidget>();
            stamp = new QPushButton(m_stampHolder.get());
            stamp->setStyleSheet(sheet);
        }
        if (!m_stamped.contains(widget))
            connect(widget, &QObject::destroyed, this, [this](QObject* gone) { m_stamped.remove(static_cast<QWidget*>(gone)); });
        m_stamped.insert(widget, stamp);
        widget->update();
        return true;
    }
    // The widgets inside take the sheet's style with it, and it polishes
    // them at once: they get their own rules first.
    for (QWidget* inside : widget->findChildren<QWidget*>()) {
        if (!inside->testAttribute(Qt::WA_WState_Polished) && !inside->isWindow() && inside->styleSheet().isEmpty())
            Style(inside);
    }
    // The sheet's style looks after what it keeps for a widget from its own
    // first look at it on, which a mark of ours would pass over.
    widget->setAttribute(Qt::WA_StyleSheet, false);
    for (QWidget* inside : widget->findChildren<QWidget*>()) {
        if (inside->style() == this)
            inside->setAttribute(Qt::WA_StyleSheet, false);
    }
    m_styling = true;
    widget->setStyleSheet(sheet);
    m_styling = false;
    Remember(widget);
    return true;
}

void SkinStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    Subject(widget);
    // The sheet's style polishes through this one again. Given from here,
    // the sheet polishes the widget once; given from anywhere later in the
    // widget's polish it would polish it twice, and the second would take
    // the application's font for the window's.
    if (!m_styling)
        Style(widget);
}

void SkinStyle::unpolish(QWidget* widget)
{
    QProxyStyle::unpolish(widget);
    if (widget->style() == this)
        widget->setAttribute(Qt::WA_StyleSheet, false);
}

void SkinStyle::TakeOff()
{
    m_sheet = SkinSheet();
    for (const QPointer<QWidget>& widget : m_styled) {
        if (!widget)
            continue;
        if (widget->property(kBackgroundProperty).isValid()) {
            widget->setProperty(kBackgroundProperty, QVariant());
            widget->setAttribute(Qt::WA_StyledBackground, false);
            widget->update();
        } else {
            widget->setStyleSheet(QString());
        }
    }
    m_styled.clear();
    for (auto it = m_stamped.begin(); it != m_stamped.end(); ++it)
        const_cast<QWidget*>(it.key())->update();
    m_stamped.clear();
    m_stamps.clear();
    m_stampHolder.reset();
}

const QWidget* SkinStyle::StampOf(const QWidget* widget) const
{
    return widget ? m_stamped.value(widget, nullptr) : nullptr;
}

// The Fusion style reads its group box frame's picture by file name at the
// first paint, and Qt asks every image plugin whether it reads a file given
// so, loading each (the JPEG and GIF ones for this PNG). Read here once, as
// the PNG it is, and drawn where the Fusion style draws it.
bool SkinStyle::DrawGroupBoxFrame(const QStyleOption& option, QPainter& painter, const QWidget* widget) const
{
    if (baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return false;
    if (!m_groupBoxFrame) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"), "png");
        reader.setAutoDetectImageFormat(false);
        m_groupBoxFrame = QPixmap::fromImageReader(&reader);
    }
    if (m_groupBoxFrame->isNull())
        return false;
    constexpr int kTitleGap = 3;
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const int top = box && !box->isCheckable() && box->title().isEmpty()
                        ? kTitleGap
                        : std::max(baseStyle()->pixelMetric(PM_ExclusiveIndicatorHeight), option.fontMetrics.height()) +
                              kTitleGap;
    qDrawBorderPixmap(&painter, option.rect.adjusted(0, top, 0, 0), QMargins(6, 6, 6, 6), *m_groupBoxFrame);
    return true;
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->drawPrimitive(element, option, painter, stamp);
    if (element == PE_FrameGroupBox && DrawGroupBoxFrame(*option, *painter, widget))
        return;
    if (element == PE_Widget && widget) {
        if (const QVariant colour = widget->property(kBackgroundProperty); colour.isValid()) {
            painter->fillRect(option->rect, colour.value<QColor>());
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->drawControl(element, option, painter, stamp);
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                   const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->drawComplexControl(control, option, painter, stamp);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QSize SkinStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                  const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->sizeFromContents(type, option, size, stamp);
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect SkinStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->subElementRect(element, option, stamp);
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect SkinStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                                const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->subControlRect(control, option, subControl, stamp);
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QStyle::SubControl SkinStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                                    const QPoint& pos, const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->hitTestComplexControl(control, option, pos, stamp);
    return QProxyStyle::hitTestComplexControl(control, option, pos, widget);
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->pixelMetric(metric, option, stamp);
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int SkinStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                         QStyleHintReturn* returnData) const
{
    // Every widget asks about its window's activation when it is made; that
    // question does not style the window.
    if (hint != SH_Widget_ShareActivation)
        Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->styleHint(hint, option, stamp, returnData);
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int SkinStyle::layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                             Qt::Orientation orientation, const QStyleOption* option, const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->layoutSpacing(control1, control2, orientation, option, stamp);
    return QProxyStyle::layoutSpacing(control1, control2, orientation, option, widget);
}

QIcon SkinStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->standardIcon(icon, option, stamp);
    return QProxyStyle::standardIcon(icon, option, widget);
}

QPixmap SkinStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const
{
    Subject(widget);
    if (const QWidget* stamp = StampOf(widget))
        return stamp->style()->standardPixmap(pixmap, option, stamp);
    return QProxyStyle::standardPixmap(pixmap, option, widget);
}
