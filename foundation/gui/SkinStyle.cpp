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
#include <QPainterPath>
#include <QRegion>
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
            if (std::optional<SkinButtonFace> face = SkinButtonFace::Of(rules))
                m_faces.emplace(stamp, std::move(*face));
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
    m_faces.clear();
    m_stampHolder.reset();
}

const QWidget* SkinStyle::StampOf(const QWidget* widget) const
{
    return widget ? m_stamped.value(widget, nullptr) : nullptr;
}

namespace {

constexpr QMargins kGroupBoxFrameMargins(6, 6, 6, 6);

// The colour of the frame picture's middle when it is all one, and a fill of
// that colour gives its pixels to the bit.
std::optional<QColor> UniformMiddle(const QPixmap& frame)
{
    const QImage picture = frame.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRect middle = picture.rect().marginsRemoved(kGroupBoxFrameMargins);
    if (middle.isEmpty())
        return std::nullopt;
    const QRgb first = reinterpret_cast<const QRgb*>(picture.constScanLine(middle.top()))[middle.left()];
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        if (!std::all_of(row + middle.left(), row + middle.right() + 1, [first](QRgb pixel) { return pixel == first; }))
            return std::nullopt;
    }
    if (qPremultiply(qUnpremultiply(first)) != first)
        return std::nullopt;
    return QColor::fromRgba(qUnpremultiply(first));
}

}  // namespace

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
        if (!m_groupBoxFrame->isNull())
            m_groupBoxMiddle = UniformMiddle(*m_groupBoxFrame);
    }
    if (m_groupBoxFrame->isNull())
        return false;
    constexpr int kTitleGap = 3;
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    const int top = box && !box->isCheckable() && box->title().isEmpty()
                        ? kTitleGap
                        : std::max(baseStyle()->pixelMetric(PM_ExclusiveIndicatorHeight), option.fontMetrics.height()) +
                              kTitleGap;
    const QRect frame = option.rect.adjusted(0, top, 0, 0);
    const QMargins& margins = kGroupBoxFrameMargins;
    if (frame.width() < margins.left() + margins.right() || frame.height() < margins.top() + margins.bottom()) {
        qDrawBorderPixmap(&painter, frame, margins, *m_groupBoxFrame);
        return true;
    }
    // Qt stretches the picture smoothly, and a smooth blend of 96 rows or
    // more it hands to its thread pool in parts while the painter waits.
    // Drawn in bands of fewer rows, each blend is done at once; the pixels
    // are the same, each band being the frame's own under a clip. A middle
    // of one colour is filled: the smooth stretch gives it the same pixels
    // at a tenth of the work.
    constexpr int kBandRows = 64;
    const QRect middle = frame.marginsRemoved(margins);
    const bool fillMiddle = m_groupBoxMiddle && painter.opacity() == 1 &&
                            painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
                            painter.deviceTransform().type() <= QTransform::TxTranslate;
    for (int y = frame.top(); y <= frame.bottom(); y += kBandRows) {
        const QRect band(frame.left(), y, frame.width(), std::min(kBandRows, frame.bottom() + 1 - y));
        const QRect bandsMiddle = fillMiddle ? band & middle : QRect();
        painter.save();
        if (bandsMiddle.isEmpty())
            painter.setClipRect(band, Qt::IntersectClip);
        else
            painter.setClipRegion(QRegion(band) - QRegion(bandsMiddle), Qt::IntersectClip);
        qDrawBorderPixmap(&painter, frame, margins, *m_groupBoxFrame);
        painter.restore();
        if (!bandsMiddle.isEmpty())
            painter.fillRect(bandsMiddle, *m_groupBoxMiddle);
    }
    return true;
}

namespace {

// Qt's quarter ellipses are Bezier curves whose inner control points lie
// this far along the tangents.
constexpr double kKappa = 0.5522847498;
// Where Qt's arc code puts 45 degrees on such a curve: the parameter it
// finds by Newton's method from the cosine and the sine of 45 degrees.
constexpr double kHalfQuarter = 0x1.fffffffff9b9fp-2;

// The point at a multiple of 45 degrees on the ellipse, reckoned as Qt's
// arc code reckons it, so that paths built from it are the same to the
// last bit.
QPointF EllipsePoint(const QRectF& ellipse, int angle)
{
    const int theta = (angle % 360 + 360) % 360;
    const int quadrant = theta / 90;
    double t = theta % 90 == 0 ? 0 : kHalfQuarter;
    if (quadrant & 1)
        t = 1 - t;
    const double rest = 1 - t;
    double b = rest * rest;
    double c = t * t;
    const double d = c * t;
    const double a = b * rest;
    b *= 3. * t;
    c *= 3. * rest;
    QPointF point(a + b + c * kKappa, d + c + b * kKappa);
    if (quadrant == 1 || quadrant == 2)
        point.rx() = -point.x();
    if (quadrant == 0 || quadrant == 1)
        point.ry() = -point.y();
    return ellipse.center() + QPointF(ellipse.width() / 2 * point.x(), ellipse.height() / 2 * point.y());
}

struct Cubic {
    QPointF from, first, second, to;

    // Keeps the part after t and gives back the part before, as Qt splits.
    Cubic SplitOffBefore(double t)
    {
        Cubic before;
        before.from = from;
        before.first = from + t * (first - from);
        before.second = first + t * (second - first);
        second = second + t * (to - second);
        first = before.second + t * (second - before.second);
        before.second = before.first + t * (before.second - before.first);
        before.to = from = before.second + t * (first - before.second);
        return before;
    }
    Cubic Between(double t0, double t1) const
    {
        Cubic rest = *this;
        rest.SplitOffBefore(t0);
        return rest.SplitOffBefore((t1 - t0) / (1 - t0));
    }
};

// One of the 45-degree arcs the sheet's style strokes for a round corner,
// from a multiple of 45 degrees, laid as Qt lays it but without the sine
// and cosine it takes for the angle: the same path to the last bit, so the
// same pixels.
QPainterPath CornerArc(const QRectF& ellipse, int start, int sweep)
{
    const double x = ellipse.x(), y = ellipse.y();
    const double w = ellipse.width(), w2 = w / 2, w2k = w2 * kKappa;
    const double h = ellipse.height(), h2 = h / 2, h2k = h2 * kKappa;
    // The quarters from 0 degrees clockwise on the screen, each from the
    // end of the one before.
    const QPointF points[13] = {
        {x + w, y + h2},       {x + w, y + h2 + h2k}, {x + w2 + w2k, y + h}, {x + w2, y + h},
        {x + w2 - w2k, y + h}, {x, y + h2 + h2k},     {x, y + h2},           {x, y + h2 - h2k},
        {x + w2 - w2k, y},     {x + w2, y},           {x + w2 + w2k, y},     {x + w, y + h2 - h2k},
        {x + w, y + h2},
    };
    const bool fromQuarter = start % 90 == 0;
    // The quarter the arc lies in, counted counter-clockwise from 0 degrees.
    const int segment = ((start + sweep / 2) % 360 + 360) % 360 / 90;
    const int j = 3 * (3 - segment);
    const Cubic quarter = sweep > 0 ? Cubic{points[j + 3], points[j + 2], points[j + 1], points[j]}
                                    : Cubic{points[j], points[j + 1], points[j + 2], points[j + 3]};
    const Cubic arc = fromQuarter ? quarter.Between(0, kHalfQuarter) : quarter.Between(kHalfQuarter, 1);
    QPainterPath path;
    path.moveTo(EllipsePoint(ellipse, start));
    path.cubicTo(arc.first, arc.second, EllipsePoint(ellipse, start + sweep));
    return path;
}

// The face as the sheet's style paints it: the background filled inside
// the border's middle line, each edge a bar, each end of an edge with a
// round corner half the corner's arc in the edge's colour.
void PaintFace(const SkinButtonFace::Look& look, const QRect& box, QPainter& painter)
{
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(box);
    const int border = look.border;
    // Corners that do not fit are square.
    const int radius = look.radius > box.width() / 2 || look.radius > box.height() / 2 ? 0 : look.radius;
    if (radius == 0) {
        painter.fillRect(box, look.background);
    } else {
        QPainterPath inside;
        qreal y = rect.y() + border / qreal(2.0);
        inside.moveTo(rect.x() + radius, y);
        inside.lineTo(rect.right() - radius, y);
        qreal x = rect.right() - border / qreal(2.0);
        inside.arcTo(x - 2 * radius + border, y, radius * 2 - border, radius * 2 - border, 90, -90);
        inside.lineTo(x, rect.bottom() - radius);
        y = rect.bottom() - border / qreal(2.0);
        inside.arcTo(x - 2 * radius + border, y - 2 * radius + border, radius * 2 - border, radius * 2 - border, 0, -90);
        inside.lineTo(rect.x() + radius, y);
        x = rect.left() + border / qreal(2.0);
        inside.arcTo(x, rect.bottom() - 2 * radius + border / qreal(2.0), radius * 2 - border, radius * 2 - border, 270, -90);
        inside.lineTo(x, rect.top() + radius);
        inside.arcTo(x, rect.top() + border / qreal(2.0), radius * 2 - border, radius * 2 - border, 180, -90);
        inside.closeSubpath();
        painter.fillPath(inside, look.background);
    }

    const qreal r = radius;
    const qreal half = border / qreal(2.0);
    const qreal diameter = 2 * r - border;
    auto bar = [&](qreal x1, qreal y1, qreal x2, qreal y2) {
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.borderColour);
        painter.drawRect(QRectF(x1, y1, x2 - x1, y2 - y1));
        painter.restore();
    };
    auto corners = [&](const QRectF& first, int firstStart, int firstSweep, const QRectF& second, int secondStart,
                       int secondSweep) {
        if (radius == 0)
            return;
        painter.save();
        painter.setBrush(Qt::NoBrush);
        QPen pen(look.borderColour, border, Qt::SolidLine, Qt::SquareCap);
        painter.setPen(pen);
        painter.drawPath(CornerArc(first, firstStart, firstSweep));
        painter.drawPath(CornerArc(second, secondStart, secondSweep));
        painter.restore();
    };
    // Bottom, right, left, top: the order the sheet's style paints them in.
    {
        const qreal x1 = rect.x() + r, y1 = rect.y() + rect.height() - border;
        const qreal x2 = rect.x() + rect.width() - r, y2 = rect.y() + rect.height();
        bar(x1, y1, x2, y2);
        corners(QRectF(x1 - r + half, y2 - 2 * r + half, diameter, diameter), -90, -45,
                QRectF(x2 - r + half, y2 - 2 * r + half, diameter, diameter), -90, 45);
    }
    {
        const qreal x1 = rect.x() + rect.width() - border, y1 = rect.y() + r;
        const qreal x2 = rect.x() + rect.width(), y2 = rect.y() + rect.height() - r;
        bar(x1, y1, x2, y2);
        corners(QRectF(x2 - 2 * r + half, y1 - r + half, diameter, diameter), 45, -45,
                QRectF(x2 - 2 * r + half, y2 - r + half, diameter, diameter), 315, 45);
    }
    {
        const qreal x1 = rect.x(), y1 = rect.y() + r;
        const qreal x2 = rect.x() + border, y2 = rect.y() + rect.height() - r;
        bar(x1, y1, x2, y2);
        corners(QRectF(x1 + half, y1 - r + half, diameter, diameter), 135, 45,
                QRectF(x1 + half, y2 - r + half, diameter, diameter), 180, 45);
    }
    {
        const qreal x1 = rect.x() + r, y1 = rect.y();
        const qreal x2 = rect.left() + rect.width() - r, y2 = rect.y() + border;
        bar(x1, y1, x2, y2);
        corners(QRectF(x1 - r + half, y1 + half, diameter, diameter), 135, -45,
                QRectF(x2 - r + half, y1 + half, diameter, diameter), 45, 45);
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

}  // namespace

bool SkinStyle::DrawButton(const QPushButton& stamp, const QStyleOption& option, QPainter& painter) const
{
    const auto face = m_faces.find(&stamp);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option);
    if (face == m_faces.end() || !button || (button->features & (QStyleOptionButton::HasMenu | QStyleOptionButton::Flat)))
        return false;
    const std::optional<SkinButtonFace::Look> look = face->second.In(option.state);
    if (!look)
        return false;
    PaintFace(*look, option.rect, painter);
    // The label and the focus frame as the sheet's style draws them.
    QStyle* sheet = stamp.style();
    QStyleOptionButton label = *button;
    label.rect = sheet->subElementRect(SE_PushButtonContents, button, &stamp);
    sheet->drawControl(CE_PushButtonLabel, &label, &painter, &stamp);
    if (option.state & State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = sheet->subElementRect(SE_PushButtonFocusRect, button, &stamp);
        sheet->drawPrimitive(PE_FrameFocusRect, &focus, &painter, &stamp);
    }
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
    if (const QWidget* stamp = StampOf(widget)) {
        if (element == CE_PushButton && DrawButton(*static_cast<const QPushButton*>(stamp), *option, *painter))
            return;
        return stamp->style()->drawControl(element, option, painter, stamp);
    }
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
