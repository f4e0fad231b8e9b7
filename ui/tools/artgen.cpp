// artgen: draws the dialer's pictures (icons, splash, logos) from their
// vector sources in resources/art at build time.
//
//   artgen [--set NAME=VALUE]... SOURCE.svg OUT.png [WIDTHxHEIGHT]
//   artgen [--set NAME=VALUE]... SOURCE.svg OUT.gif [WIDTHxHEIGHT]
//   artgen [--set NAME=VALUE]... SOURCE.svg OUT.bmp [WIDTHxHEIGHT]
//   artgen [--set NAME=VALUE]... --ico OUT.ico SOURCE.svg SIZE...
//
// The sources are SVG, of which this reads the part our pictures use:
// rect, circle, ellipse, line, polygon, polyline, path (no arcs), text
// (one line, no tspan), g with transform and inherited presentation
// attributes, linear and radial gradients, and "style" declarations.
// "@NAME@" in a text is replaced by the value given with --set. An ICO gets
// one 32-bit image per size, each drawn from the source at that size. A BMP
// is for an opaque picture that a start shows at once (the splash): it holds
// the same pixels as a PNG would, and reads in a quarter of the time.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <QXmlStreamReader>

namespace {

struct Style {
    QString fill = QStringLiteral("#000000");
    QString stroke = QStringLiteral("none");
    double strokeWidth = 1;
    double opacity = 1;
    double fillOpacity = 1;
    double strokeOpacity = 1;
    QString lineJoin = QStringLiteral("miter");
    QString lineCap = QStringLiteral("butt");
    double fontSize = 16;
    QString fontFamily = QStringLiteral("DejaVu Sans");
    QString fontWeight = QStringLiteral("normal");
    QString fontStyle = QStringLiteral("normal");
    QString textAnchor = QStringLiteral("start");
    double letterSpacing = 0;
};

struct Gradient {
    bool radial = false;
    bool userSpace = false;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
    double cx = 0.5, cy = 0.5, r = 0.5;
    QGradientStops stops;
};

[[noreturn]] void Fail(const QString& text)
{
    std::fprintf(stderr, "artgen: %s\n", text.toUtf8().constData());
    std::exit(1);
}

double Number(const QString& text, double fallback = 0)
{
    QString value = text.trimmed();
    if (value.endsWith(QStringLiteral("px")))
        value.chop(2);
    const bool percent = value.endsWith(u'%');
    if (percent)
        value.chop(1);
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return fallback;
    return percent ? number / 100 : number;
}

std::vector<double> Numbers(const QString& text)
{
    std::vector<double> numbers;
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    while (*p) {
        if (*p == ',' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
            ++p;
            continue;
        }
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        if (end == p)
            Fail(QStringLiteral("not a number list: %1").arg(text));
        numbers.push_back(value);
        p = end;
    }
    return numbers;
}

QTransform ParseTransform(const QString& text)
{
    QTransform result;
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(u'(', pos);
        if (open < 0)
            break;
        const int close = text.indexOf(u')', open);
        if (close < 0)
            Fail(QStringLiteral("bad transform: %1").arg(text));
        const QString name = text.mid(pos, open - pos).trimmed();
        const std::vector<double> v = Numbers(text.mid(open + 1, close - open - 1));
        auto at = [&v](size_t i, double fallback) { return i < v.size() ? v[i] : fallback; };
        QTransform step;
        if (name == u"translate")
            step.translate(at(0, 0), at(1, 0));
        else if (name == u"scale")
            step.scale(at(0, 1), at(1, at(0, 1)));
        else if (name == u"rotate") {
            step.translate(at(1, 0), at(2, 0));
            step.rotate(at(0, 0));
            step.translate(-at(1, 0), -at(2, 0));
        } else if (name == u"matrix" && v.size() == 6)
            step = QTransform(v[0], v[1], v[2], v[3], v[4], v[5]);
        else
            Fail(QStringLiteral("unknown transform: %1").arg(name));
        // SVG applies the listed transforms right to left to the points.
        result = step * result;
        pos = close + 1;
    }
    return result;
}

// The path data without arcs, absolute and relative.
QPainterPath ParsePath(const QString& d)
{
    QPainterPath path;
    const QByteArray bytes = d.toLatin1();
    const char* p = bytes.constData();
    char command = 0;
    QPointF current, start, lastControl;
    char lastCommand = 0;
    auto skip = [&p] {
        while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r')
            ++p;
    };
    auto number = [&p, &skip, &d]() {
        skip();
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        if (end == p)
            Fail(QStringLiteral("bad path data: %1").arg(d));
        p = end;
        return value;
    };
    for (;;) {
        skip();
        if (!*p)
            break;
        if (std::isalpha(static_cast<unsigned char>(*p)))
            command = *p++;
        else if (!command)
            Fail(QStringLiteral("path data without command: %1").arg(d));
        const bool relative = std::islower(static_cast<unsigned char>(command));
        const QPointF base = relative ? current : QPointF();
        auto point = [&]() {
            const double x = number();
            const double y = number();
            return QPointF(x, y) + base;
        };
        switch (std::toupper(static_cast<unsigned char>(command))) {
        case 'M':
            current = start = point();
            path.moveTo(current);
            command = relative ? 'l' : 'L';  // further pairs are lines
            break;
        case 'L':
            current = point();
            path.lineTo(current);
            break;
        case 'H':
            current.setX(number() + (relative ? current.x() : 0));
            path.lineTo(current);
            break;
        case 'V':
            current.setY(number() + (relative ? current.y() : 0));
            path.lineTo(current);
            break;
        case 'C': {
            const QPointF c1 = point(), c2 = point(), end = point();
            path.cubicTo(c1, c2, end);
            lastControl = c2;
            current = end;
            break;
        }
        case 'S': {
            const bool smooth = std::toupper(lastCommand) == 'C' || std::toupper(lastCommand) == 'S';
            const QPointF c1 = smooth ? 2 * current - lastControl : current;
            const QPointF c2 = point(), end = point();
            path.cubicTo(c1, c2, end);
            lastControl = c2;
            current = end;
            break;
        }
        case 'Q': {
            const QPointF c = point(), end = point();
            path.quadTo(c, end);
            lastControl = c;
            current = end;
            break;
        }
        case 'T': {
            const bool smooth = std::toupper(lastCommand) == 'Q' || std::toupper(lastCommand) == 'T';
            const QPointF c = smooth ? 2 * current - lastControl : current;
            const QPointF end = point();
            path.quadTo(c, end);
            lastControl = c;
            current = end;
            break;
        }
        case 'Z':
            path.closeSubpath();
            current = start;
            break;
        default:
            Fail(QStringLiteral("path command %1 is not drawn here").arg(QChar(command)));
        }
        lastCommand = command;
    }
    return path;
}

class Drawing {
public:
    Drawing(const QByteArray& source, std::map<QString, QString> values)
        : m_source(source), m_values(std::move(values))
    {
        CollectGradients();
    }

    QSizeF Size() const { return m_size; }

    QImage Render(QSize size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        m_painter = &painter;
        Draw(QTransform::fromScale(size.width() / m_viewBox.width(), size.height() / m_viewBox.height())
                 .translate(-m_viewBox.x(), -m_viewBox.y()));
        m_painter = nullptr;
        return image;
    }

private:
    static QString Attribute(const QXmlStreamAttributes& attributes, const char* name)
    {
        return attributes.value(QLatin1String(name)).toString();
    }

    void CollectGradients()
    {
        QXmlStreamReader xml(m_source);
        Gradient* open = nullptr;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                if (xml.isEndElement() && (xml.name() == u"linearGradient" || xml.name() == u"radialGradient"))
                    open = nullptr;
                continue;
            }
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"svg") {
                m_size = QSizeF(Number(Attribute(a, "width"), 64), Number(Attribute(a, "height"), 64));
                const std::vector<double> box = Numbers(Attribute(a, "viewBox"));
                m_viewBox = box.size() == 4 ? QRectF(box[0], box[1], box[2], box[3]) : QRectF(QPointF(), m_size);
            } else if (xml.name() == u"linearGradient" || xml.name() == u"radialGradient") {
                Gradient gradient;
                gradient.radial = xml.name() == u"radialGradient";
                gradient.userSpace = Attribute(a, "gradientUnits") == u"userSpaceOnUse";
                gradient.x1 = Number(Attribute(a, "x1"), 0);
                gradient.y1 = Number(Attribute(a, "y1"), 0);
                gradient.x2 = Number(Attribute(a, "x2"), 1);
                gradient.y2 = Number(Attribute(a, "y2"), 0);
                gradient.cx = Number(Attribute(a, "cx"), 0.5);
                gradient.cy = Number(Attribute(a, "cy"), 0.5);
                gradient.r = Number(Attribute(a, "r"), 0.5);
                open = &(m_gradients[Attribute(a, "id")] = gradient);
            } else if (xml.name() == u"stop" && open) {
                std::map<QString, QString> style = StyleDeclarations(Attribute(a, "style"));
                QColor colour(style.count("stop-color") ? style["stop-color"] : Attribute(a, "stop-color"));
                const QString opacity = style.count("stop-opacity") ? style["stop-opacity"] : Attribute(a, "stop-opacity");
                if (!opacity.isEmpty())
                    colour.setAlphaF(static_cast<float>(Number(opacity, 1)));
                open->stops.append({Number(Attribute(a, "offset"), 0), colour});
            }
        }
        if (xml.hasError())
            Fail(QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber()));
        if (m_viewBox.isEmpty())
            Fail(QStringLiteral("the source has no svg element with a size"));
    }

    static std::map<QString, QString> StyleDeclarations(const QString& text)
    {
        std::map<QString, QString> declarations;
        for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
            const int colon = part.indexOf(u':');
            if (colon > 0)
                declarations[part.left(colon).trimmed()] = part.mid(colon + 1).trimmed();
        }
        return declarations;
    }

    static Style Inherit(const Style& parent, const QXmlStreamAttributes& a)
    {
        std::map<QString, QString> values;
        for (const QXmlStreamAttribute& attribute : a)
            values[attribute.name().toString()] = attribute.value().toString();
        for (const auto& [name, value] : StyleDeclarations(Attribute(a, "style")))
            values[name] = value;
        Style style = parent;
        style.opacity = 1;  // opacity does not inherit; groups multiply it
        auto take = [&values](const char* name, auto apply) {
            const auto found = values.find(QString::fromLatin1(name));
            if (found != values.end())
                apply(found->second);
        };
        take("fill", [&](const QString& v) { style.fill = v; });
        take("stroke", [&](const QString& v) { style.stroke = v; });
        take("stroke-width", [&](const QString& v) { style.strokeWidth = Number(v, 1); });
        take("opacity", [&](const QString& v) { style.opacity = Number(v, 1); });
        take("fill-opacity", [&](const QString& v) { style.fillOpacity = Number(v, 1); });
        take("stroke-opacity", [&](const QString& v) { style.strokeOpacity = Number(v, 1); });
        take("stroke-linejoin", [&](const QString& v) { style.lineJoin = v; });
        take("stroke-linecap", [&](const QString& v) { style.lineCap = v; });
        take("font-size", [&](const QString& v) { style.fontSize = Number(v, 16); });
        take("font-family", [&](const QString& v) { style.fontFamily = v.split(u',').first().remove(u'\'').trimmed(); });
        take("font-weight", [&](const QString& v) { style.fontWeight = v; });
        take("font-style", [&](const QString& v) { style.fontStyle = v; });
        take("text-anchor", [&](const QString& v) { style.textAnchor = v; });
        take("letter-spacing", [&](const QString& v) { style.letterSpacing = Number(v, 0); });
        return style;
    }

    QBrush Paint(const QString& value, double opacity) const
    {
        if (value.isEmpty() || value == u"none")
            return Qt::NoBrush;
        if (value.startsWith(QStringLiteral("url(#"))) {
            const QString id = value.mid(5, value.indexOf(u')') - 5);
            const auto found = m_gradients.find(id);
            if (found == m_gradients.end())
                Fail(QStringLiteral("no gradient %1").arg(id));
            const Gradient& g = found->second;
            QGradient gradient = g.radial ? QGradient(QRadialGradient(g.cx, g.cy, g.r))
                                          : QGradient(QLinearGradient(g.x1, g.y1, g.x2, g.y2));
            QGradientStops stops = g.stops;
            for (auto& stop : stops)
                stop.second.setAlphaF(static_cast<float>(stop.second.alphaF() * opacity));
            gradient.setStops(stops);
            gradient.setCoordinateMode(g.userSpace ? QGradient::LogicalMode : QGradient::ObjectBoundingMode);
            return QBrush(gradient);
        }
        QColor colour(value);
        if (!colour.isValid())
            Fail(QStringLiteral("not a colour: %1").arg(value));
        colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
        return QBrush(colour);
    }

    void Shape(const QPainterPath& path, const Style& style, double opacity)
    {
        m_painter->setBrush(Paint(style.fill, opacity * style.fillOpacity));
        const QBrush strokeBrush = Paint(style.stroke, opacity * style.strokeOpacity);
        if (strokeBrush.style() == Qt::NoBrush) {
            m_painter->setPen(Qt::NoPen);
        } else {
            QPen pen(strokeBrush, style.strokeWidth);
            pen.setJoinStyle(style.lineJoin == u"round" ? Qt::RoundJoin
                                                        : (style.lineJoin == u"bevel" ? Qt::BevelJoin : Qt::MiterJoin));
            pen.setCapStyle(style.lineCap == u"round" ? Qt::RoundCap
                                                      : (style.lineCap == u"square" ? Qt::SquareCap : Qt::FlatCap));
            m_painter->setPen(pen);
        }
        m_painter->drawPath(path);
    }

    QString Substitute(QString text) const
    {
        for (const auto& [name, value] : m_values)
            text.replace(u'@' + name + u'@', value);
        return text.simplified();
    }

    void Text(const QXmlStreamAttributes& a, const QString& content, const Style& style, double opacity)
    {
        QFont font(style.fontFamily);
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.fontSize))));
        font.setWeight(style.fontWeight == u"bold" || Number(style.fontWeight, 400) >= 600 ? QFont::Bold
                                                                                            : QFont::Normal);
        font.setItalic(style.fontStyle == u"italic");
        if (style.letterSpacing != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
        const QString text = Substitute(content);
        const double width = QFontMetricsF(font).horizontalAdvance(text);
        double x = Number(Attribute(a, "x"));
        if (style.textAnchor == u"middle")
            x -= width / 2;
        else if (style.textAnchor == u"end")
            x -= width;
        QPainterPath path;
        path.addText(QPointF(x, Number(Attribute(a, "y"))), font, text);
        Shape(path, style, opacity);
    }

    void Draw(const QTransform& base)
    {
        struct Level {
            Style style;
            QTransform transform;
            double opacity;
            bool skip;
        };
        std::vector<Level> levels{{Style{}, base, 1, false}};
        QXmlStreamReader xml(m_source);
        QString textContent;
        QXmlStreamAttributes textAttributes;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::Characters && !levels.empty()) {
                textContent += xml.text();
                continue;
            }
            if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == u"text" && !levels.back().skip) {
                    m_painter->setTransform(levels.back().transform);
                    Text(textAttributes, textContent, levels.back().style, levels.back().opacity);
                }
                levels.pop_back();
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            const Level& parent = levels.back();
            Level level{Inherit(parent.style, a), parent.transform, parent.opacity, parent.skip};
            level.opacity *= level.style.opacity;
            const QString transform = Attribute(a, "transform");
            if (!transform.isEmpty())
                level.transform = ParseTransform(transform) * parent.transform;
            const auto name = xml.name();
            if (name == u"defs" || name == u"linearGradient" || name == u"radialGradient" || name == u"title" ||
                name == u"desc")
                level.skip = true;
            levels.push_back(level);
            if (level.skip)
                continue;
            m_painter->setTransform(level.transform);
            QPainterPath path;
            if (name == u"rect") {
                const QRectF rect(Number(Attribute(a, "x")), Number(Attribute(a, "y")), Number(Attribute(a, "width")),
                                  Number(Attribute(a, "height")));
                const double rx = Number(Attribute(a, "rx"), Number(Attribute(a, "ry"), 0));
                const double ry = Number(Attribute(a, "ry"), rx);
                path.addRoundedRect(rect, rx, ry);
            } else if (name == u"circle") {
                const double r = Number(Attribute(a, "r"));
                path.addEllipse(QPointF(Number(Attribute(a, "cx")), Number(Attribute(a, "cy"))), r, r);
            } else if (name == u"ellipse") {
                path.addEllipse(QPointF(Number(Attribute(a, "cx")), Number(Attribute(a, "cy"))),
                                Number(Attribute(a, "rx")), Number(Attribute(a, "ry")));
            } else if (name == u"line") {
                path.moveTo(Number(Attribute(a, "x1")), Number(Attribute(a, "y1")));
                path.lineTo(Number(Attribute(a, "x2")), Number(Attribute(a, "y2")));
            } else if (name == u"polygon" || name == u"polyline") {
                const std::vector<double> v = Numbers(Attribute(a, "points"));
                for (size_t i = 0; i + 1 < v.size(); i += 2)
                    i == 0 ? path.moveTo(v[i], v[i + 1]) : path.lineTo(v[i], v[i + 1]);
                if (name == u"polygon")
                    path.closeSubpath();
            } else if (name == u"path") {
                path = ParsePath(Attribute(a, "d"));
            } else if (name == u"text") {
                textContent.clear();
                textAttributes = a;
                continue;
            } else if (name != u"svg" && name != u"g") {
                Fail(QStringLiteral("element %1 is not drawn here").arg(name.toString()));
            }
            if (!path.isEmpty())
                Shape(path, level.style, level.opacity);
        }
    }

    QByteArray m_source;
    std::map<QString, QString> m_values;
    std::map<QString, Gradient> m_gradients;
    QSizeF m_size;
    QRectF m_viewBox;
    QPainter* m_painter = nullptr;
};

void Append16(QByteArray& out, unsigned value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

void Append32(QByteArray& out, unsigned value)
{
    Append16(out, value & 0xFFFF);
    Append16(out, value >> 16);
}

// One icon image as a 32-bit DIB with its (empty) AND mask: the alpha
// channel carries the transparency.
QByteArray IconImage(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width(), h = image.height();
    const int maskRow = ((w + 31) / 32) * 4;
    QByteArray out;
    Append32(out, 40);
    Append32(out, static_cast<unsigned>(w));
    Append32(out, static_cast<unsigned>(h * 2));
    Append16(out, 1);
    Append16(out, 32);
    Append32(out, 0);
    Append32(out, static_cast<unsigned>(w * h * 4 + maskRow * h));
    for (int i = 0; i < 4; ++i)
        Append32(out, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(static_cast<char>(qBlue(line[x])));
            out.append(static_cast<char>(qGreen(line[x])));
            out.append(static_cast<char>(qRed(line[x])));
            out.append(static_cast<char>(qAlpha(line[x])));
        }
    }
    out.append(QByteArray(maskRow * h, '\0'));
    return out;
}

QByteArray IconFile(const std::vector<QImage>& images)
{
    QByteArray header, data;
    Append16(header, 0);
    Append16(header, 1);
    Append16(header, static_cast<unsigned>(images.size()));
    unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
    for (const QImage& image : images) {
        const QByteArray entry = IconImage(image);
        header.append(static_cast<char>(image.width() >= 256 ? 0 : image.width()));
        header.append(static_cast<char>(image.height() >= 256 ? 0 : image.height()));
        header.append('\0');  // no palette
        header.append('\0');
        Append16(header, 1);
        Append16(header, 32);
        Append32(header, static_cast<unsigned>(entry.size()));
        Append32(header, offset);
        offset += static_cast<unsigned>(entry.size());
        data.append(entry);
    }
    return header + data;
}

// The bytes of an LZW-coded GIF image: codes of growing width, packed from
// the lowest bit, in sub-blocks of at most 255 bytes.
class GifCodeWriter {
public:
    void Put(unsigned code, int width)
    {
        m_bits |= static_cast<uint64_t>(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            Byte(static_cast<char>(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray Finish()
    {
        if (m_count > 0)
            Byte(static_cast<char>(m_bits & 0xFF));
        m_count = 0;
        if (!m_block.isEmpty())
            Flush();
        m_out.append('\0');
        return m_out;
    }

private:
    void Byte(char byte)
    {
        m_block.append(byte);
        if (m_block.size() == 255)
            Flush();
    }
    void Flush()
    {
        m_out.append(static_cast<char>(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }

    uint64_t m_bits = 0;
    int m_count = 0;
    QByteArray m_block, m_out;
};

QByteArray GifImageData(const QImage& indexed)
{
    constexpr unsigned kClear = 256, kEnd = 257, kMaxCode = 4095;
    std::map<unsigned, unsigned> table;  // (prefix code << 8 | index) -> code
    unsigned next = kEnd + 1;
    int width = 9;
    GifCodeWriter writer;
    writer.Put(kClear, width);
    int current = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const unsigned index = line[x];
            if (current < 0) {
                current = static_cast<int>(index);
                continue;
            }
            const unsigned key = static_cast<unsigned>(current) << 8 | index;
            if (auto found = table.find(key); found != table.end()) {
                current = static_cast<int>(found->second);
                continue;
            }
            writer.Put(static_cast<unsigned>(current), width);
            table[key] = next;
            if (next >= (1u << width))
                ++width;
            if (next == kMaxCode) {
                writer.Put(kClear, width);
                table.clear();
                next = kEnd;
                width = 9;
            }
            ++next;
            current = static_cast<int>(index);
        }
    }
    if (current >= 0) {
        writer.Put(static_cast<unsigned>(current), width);
        // Reading that code, the decoder makes the entry this side never
        // made, and may widen its codes for it.
        if (next >= (1u << width) && width < 12)
            ++width;
    }
    writer.Put(kEnd, width);
    QByteArray out;
    out.append('\x08');  // the smallest code width: 8-bit indexes
    return out + writer.Finish();
}

// At most 256 colours for the picture: the most frequent colours (counted
// at five bits a channel, each kept as the mean of what it stands for), every
// pixel then takes the nearest of them. Flat artwork keeps its exact colours.
QImage Quantised(const QImage& flat)
{
    struct Bin {
        long count = 0, r = 0, g = 0, b = 0;
    };
    std::map<unsigned, Bin> bins;
    for (int y = 0; y < flat.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
        for (int x = 0; x < flat.width(); ++x) {
            const QRgb c = line[x];
            Bin& bin = bins[(qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3)];
            ++bin.count;
            bin.r += qRed(c);
            bin.g += qGreen(c);
            bin.b += qBlue(c);
        }
    }
    std::vector<Bin> ordered;
    for (const auto& [key, bin] : bins)
        ordered.push_back(bin);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Bin& a, const Bin& b) { return a.count > b.count; });
    if (ordered.size() > 256)
        ordered.resize(256);
    QList<QRgb> palette;
    for (const Bin& bin : ordered)
        palette.push_back(qRgb(static_cast<int>(bin.r / bin.count), static_cast<int>(bin.g / bin.count),
                               static_cast<int>(bin.b / bin.count)));
    QImage indexed(flat.size(), QImage::Format_Indexed8);
    indexed.setColorTable(palette);
    std::map<QRgb, uchar> nearest;
    for (int y = 0; y < flat.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < flat.width(); ++x) {
            const QRgb c = line[x] | 0xFF000000u;
            auto known = nearest.find(c);
            if (known == nearest.end()) {
                int best = 0;
                long bestDistance = -1;
                for (int i = 0; i < palette.size(); ++i) {
                    const long dr = qRed(c) - qRed(palette[i]), dg = qGreen(c) - qGreen(palette[i]),
                               db = qBlue(c) - qBlue(palette[i]);
                    const long distance = dr * dr + dg * dg + db * db;
                    if (bestDistance < 0 || distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
                known = nearest.emplace(c, static_cast<uchar>(best)).first;
            }
            out[x] = known->second;
        }
    }
    return indexed;
}

// The picture as a GIF89a on the white of the page it goes into (the bill):
// one image, the picture's own palette of at most 256 colours.
QByteArray GifFile(const QImage& picture)
{
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, picture);
    }
    const QImage indexed = Quantised(flat);
    QByteArray out("GIF89a");
    Append16(out, static_cast<unsigned>(indexed.width()));
    Append16(out, static_cast<unsigned>(indexed.height()));
    out.append('\xF7');  // a global table of 256 colours, 8 bits each
    out.append('\0');
    out.append('\0');
    const QList<QRgb> colours = indexed.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = i < colours.size() ? colours[i] : qRgb(255, 255, 255);
        out.append(static_cast<char>(qRed(colour)));
        out.append(static_cast<char>(qGreen(colour)));
        out.append(static_cast<char>(qBlue(colour)));
    }
    out.append('\x2C');
    Append16(out, 0);
    Append16(out, 0);
    Append16(out, static_cast<unsigned>(indexed.width()));
    Append16(out, static_cast<unsigned>(indexed.height()));
    out.append('\0');
    out.append(GifImageData(indexed));
    out.append('\x3B');
    return out;
}

QByteArray ReadSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

// The picture as a 24-bit BMP; a picture with any translucent pixel is
// refused, since the file has no alpha channel.
QByteArray BmpFile(const QImage& picture)
{
    const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < straight.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            if (qAlpha(row[x]) != 255)
                Fail(QStringLiteral("a BMP holds only opaque pictures: (%1, %2) is translucent").arg(x).arg(y));
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (!straight.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP"))
        Fail(QStringLiteral("cannot encode the BMP"));
    return bmp;
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path + QStringLiteral(".part"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        Fail(QStringLiteral("cannot write %1").arg(path));
    file.close();
    QFile::remove(path);
    if (!file.rename(path))
        Fail(QStringLiteral("cannot write %1").arg(path));
}

}  // namespace

int main(int argc, char** argv)
{
    // Fonts and painting need a GUI application, but no screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::map<QString, QString> values;
    std::vector<QString> args;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--set" && i + 1 < argc) {
            const QString pair = QString::fromLocal8Bit(argv[++i]);
            const int equals = pair.indexOf(u'=');
            if (equals <= 0)
                Fail(QStringLiteral("--set wants NAME=VALUE"));
            values[pair.left(equals)] = pair.mid(equals + 1);
        } else {
            args.push_back(arg);
        }
    }
    if (args.size() >= 3 && args[0] == u"--ico") {
        Drawing drawing(ReadSource(args[2]), values);
        std::vector<QImage> images;
        for (size_t i = 3; i < args.size(); ++i) {
            const int size = args[i].toInt();
            if (size <= 0 || size > 256)
                Fail(QStringLiteral("bad icon size %1").arg(args[i]));
            images.push_back(drawing.Render(QSize(size, size)));
        }
        if (images.empty())
            Fail(QStringLiteral("an icon needs at least one size"));
        Write(args[1], IconFile(images));
        return 0;
    }
    if (args.size() == 2 || args.size() == 3) {
        Drawing drawing(ReadSource(args[0]), values);
        QSize size = drawing.Size().toSize();
        if (args.size() == 3) {
            const QStringList parts = args[2].split(u'x');
            if (parts.size() != 2 || parts[0].toInt() <= 0 || parts[1].toInt() <= 0)
                Fail(QStringLiteral("bad size %1").arg(args[2]));
            size = QSize(parts[0].toInt(), parts[1].toInt());
        }
        if (args[1].endsWith(u".gif")) {
            Write(args[1], GifFile(drawing.Render(size)));
            return 0;
        }
        if (args[1].endsWith(u".bmp")) {
            Write(args[1], BmpFile(drawing.Render(size)));
            return 0;
        }
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (!drawing.Render(size).save(&buffer, "PNG"))
                Fail(QStringLiteral("cannot encode %1").arg(args[1]));
        }
        Write(args[1], png);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: artgen [--set NAME=VALUE]... SOURCE.svg OUT.png|OUT.gif|OUT.bmp [WIDTHxHEIGHT]\n"
                 "       artgen [--set NAME=VALUE]... --ico OUT.ico SOURCE.svg SIZE...\n");
    return 2;
}
