#include "results/dynamicschart.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

constexpr int kSeries = 9;
constexpr int kBevel = 2;
constexpr double kWall = 4;              // thickness of the left wall and the floor
constexpr double kDepthShare = 0.52;     // depth of the scene against the smaller side of its room
constexpr double kDepthAngle = 0.6;      // radians (~34°): the depth runs right and up
constexpr double kOffsetX = 14;          // the scene keeps this much room right of the value labels
constexpr double kFill = 0.7;            // share of a slot, and of a row's depth, that a bar takes
constexpr int kMarkPixels[] = {9, 8, 7}; // mark fonts to try as the bars get thinner
constexpr int kLegendPixels = 11;

const QColor kGrid(221, 221, 221);
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);

// s1..s9; neighbours in depth differ clearly in hue so the rows stay apart.
constexpr std::array<QRgb, kSeries> kColors{qRgb(78, 121, 167),  qRgb(242, 142, 43),  qRgb(89, 161, 79),
                                            qRgb(225, 87, 89),   qRgb(118, 183, 178), qRgb(237, 201, 72),
                                            qRgb(176, 122, 161), qRgb(255, 157, 167), qRgb(156, 117, 95)};

QFont chartFont(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    return font;
}

// Everything the painting and the geometry queries share, derived from the size alone.
struct Layout {
    QRectF title, legend, axisTitle;
    QRectF room;   // the scene plus the marks above it; nothing else is drawn here
    QRectF front;  // front plane of the scene: positions across, values up
    QPointF depth; // from the front plane to the back wall
    int count = 0; // positions
    int axisMax = 100;
    int markPixels = 0; // 0: bars too thin for marks
    bool scene = false; // false when the widget is too small to hold the plot

    double slot() const { return front.width() / std::max(count, 1); }
    // Oblique projection: depth only shifts a point right and up, so sizes do not shrink with
    // depth and bars of all rows stay comparable. x in slots from the left, value in percent,
    // z in rows from the front (s1 is row 0).
    QPointF at(double x, double value, double z) const
    {
        value = std::clamp(value, 0.0, double(axisMax));
        return {front.left() + x * slot() + z / kSeries * depth.x(),
                front.bottom() - value / axisMax * front.height() + z / kSeries * depth.y()};
    }
    QPointF barDepth() const { return depth * (kFill / kSeries); }
    QRectF bar(int series, int position, int value) const
    {
        const double inset = (1 - kFill) / 2;
        return QRectF(at(position + inset, value, series + inset), at(position + 1 - inset, 0, series + inset));
    }
    QRectF mark(int series, int position, int value) const
    {
        const QFontMetricsF fm(chartFont(markPixels));
        const QSizeF size(fm.horizontalAdvance(QString::number(value)) + 6, fm.height() + 2);
        // Centred over the top face, just clear of its back edge.
        const QPointF top(at(position + 0.5, value, series + 0.5).x(),
                          at(position + 0.5, value, series + 0.5 + kFill / 2).y());
        QRectF r(QPointF(top.x() - size.width() / 2, top.y() - 3 - size.height()), size);
        r.moveLeft(std::clamp(r.left(), room.left(), std::max(room.left(), room.right() - r.width())));
        r.moveTop(std::max(r.top(), room.top()));
        return r;
    }
};

int axisMaximumOf(const std::vector<DynamicsChart::Record>& records)
{
    int top = 100;
    for (const auto& record : records)
        top = std::max(top, *std::max_element(record.begin(), record.end()));
    return (top + 9) / 10 * 10;
}

const QString& titleText()
{
    static const QString text = QStringLiteral("Динамика Ваших результатов");
    return text;
}

const QString& axisTitleText()
{
    static const QString text = QStringLiteral("Попытки тестирования");
    return text;
}

Layout makeLayout(QSizeF size, int count, int axisMax)
{
    Layout l;
    l.count = count;
    l.axisMax = axisMax;
    const QRectF inner = QRectF(QPointF(), size).adjusted(kBevel, kBevel, -kBevel, -kBevel);
    const QFontMetricsF titleFm(chartFont(21)), axisTitleFm(chartFont(19)), labelFm(chartFont(9)),
        legendFm(chartFont(kLegendPixels)), markFm(chartFont(kMarkPixels[0]));

    l.title = QRectF(35, 25, titleFm.horizontalAdvance(titleText()), titleFm.height());

    const double legendRow = legendFm.height() + 4;
    const QSizeF legendSize(10 + 14 + 6 + legendFm.horizontalAdvance(QStringLiteral("s9")) + 10,
                            kSeries * legendRow + 10);
    const double roomLeft =
        inner.left() + 6 + labelFm.horizontalAdvance(QString::number(axisMax)) + 4 + kWall + kOffsetX;
    const double roomTop = l.title.bottom() + 8;
    const double roomBottom = inner.bottom() - 8 - axisTitleFm.height() - 4 - labelFm.height() - 3 - kWall;
    const double legendLeft = inner.right() - 10 - legendSize.width();
    l.room = QRectF(QPointF(roomLeft, roomTop), QPointF(legendLeft - 16, roomBottom));
    l.legend =
        QRectF(QPointF(legendLeft, std::max(roomTop, l.room.center().y() - legendSize.height() / 2)), legendSize);

    // The scene leaves a mark's height above itself so the marks of the tallest back bars fit.
    const QRectF scene = l.room.adjusted(0, markFm.height() + 5, 0, 0);
    const double depth = kDepthShare * std::max(0.0, std::min(scene.width(), scene.height()));
    l.depth = QPointF(depth * std::cos(kDepthAngle), -depth * std::sin(kDepthAngle));
    l.front =
        QRectF(QPointF(scene.left(), scene.top() - l.depth.y()), QPointF(scene.right() - l.depth.x(), scene.bottom()));
    l.scene = l.front.width() >= 30 && l.front.height() >= 30;

    const QRectF under = l.scene ? l.front : l.room;
    l.axisTitle = QRectF(under.left(), inner.bottom() - 8 - axisTitleFm.height(), under.width(), axisTitleFm.height());

    for (int pixels : kMarkPixels) {
        const QFontMetricsF fm(chartFont(pixels));
        if (l.scene && fm.horizontalAdvance(QStringLiteral("100")) + 6 <= l.slot() * 0.95) {
            l.markPixels = pixels;
            break;
        }
    }
    return l;
}

void drawBackground(QPainter& p, const QRect& r)
{
    QLinearGradient fill(r.topLeft(), r.bottomRight());
    fill.setColorAt(0, kSilver);
    fill.setColorAt(1, Qt::white);
    p.fillRect(r, fill);
    // Raised bevel, one ring per pixel so the corners meet cleanly.
    for (int i = 0; i < kBevel; ++i) {
        const QRect ring = r.adjusted(i, i, -i, -i);
        p.fillRect(QRect(ring.left(), ring.top(), ring.width(), 1), Qt::white);
        p.fillRect(QRect(ring.left(), ring.top(), 1, ring.height()), Qt::white);
        p.fillRect(QRect(ring.left() + 1, ring.bottom(), ring.width() - 1, 1), kGrey);
        p.fillRect(QRect(ring.right(), ring.top() + 1, 1, ring.height() - 1), kGrey);
    }
}

void drawWalls(QPainter& p, const Layout& l)
{
    const QRectF& f = l.front;
    const QPointF d = l.depth;
    const QPointF wall(-kWall, 0), floor(0, kWall);
    auto wallFill = [](QPointF from, QPointF to) {
        QLinearGradient g(from, to);
        g.setColorAt(0, kGrey);
        g.setColorAt(1, kSilver);
        return g;
    };

    // Back wall: a plain light panel, so the grid reads against it.
    QLinearGradient back(f.topLeft() + d, f.bottomLeft() + d);
    back.setColorAt(0, Qt::white);
    back.setColorAt(1, QColor(240, 240, 240));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRect(f.translated(d));

    p.setPen(QPen(kGrey, 1));
    // Left wall: inner face, top edge and front edge of a slab left of the front plane.
    p.setBrush(wallFill(f.topLeft(), f.topLeft() + d));
    p.drawPolygon(QPolygonF{f.topLeft(), f.topLeft() + d, f.bottomLeft() + d, f.bottomLeft()});
    p.drawPolygon(QPolygonF{f.topLeft() + wall, f.topLeft(), f.topLeft() + d, f.topLeft() + wall + d});
    p.setBrush(wallFill(f.topLeft() + wall, f.topLeft()));
    p.drawRect(QRectF(f.topLeft() + wall, f.bottomLeft() + floor));
    // Floor: top face, right edge and front edge of a slab under the front plane.
    p.setBrush(wallFill(f.bottomLeft(), f.bottomLeft() + d));
    p.drawPolygon(QPolygonF{f.bottomLeft(), f.bottomRight(), f.bottomRight() + d, f.bottomLeft() + d});
    p.drawPolygon(
        QPolygonF{f.bottomRight(), f.bottomRight() + d, f.bottomRight() + d + floor, f.bottomRight() + floor});
    p.setBrush(wallFill(f.bottomLeft() + floor, f.bottomLeft()));
    p.drawRect(QRectF(f.bottomLeft() + wall, f.bottomRight() + floor));
}

// The value step whose labels do not crowd each other at this height.
int valueStep(const Layout& l, double labelHeight)
{
    for (int step : {10, 20, 25, 50})
        if (step * l.front.height() / l.axisMax >= labelHeight + 2)
            return step;
    return 100;
}

void drawAxes(QPainter& p, const Layout& l)
{
    const QFont font = chartFont(9);
    const QFontMetricsF fm(font);
    p.setFont(font);
    const QRectF& f = l.front;
    const QPointF wall(-kWall, 0), floor(0, kWall);

    const int step = valueStep(l, fm.height());
    for (int v = 0; v <= l.axisMax; v += step) {
        const QPointF front = l.at(0, v, 0), back = l.at(0, v, kSeries);
        p.setPen(QPen(kGrid, 1));
        p.drawPolyline(QPolygonF{front, back, l.at(l.count > 0 ? l.count : 1, v, kSeries)});
        p.setPen(kGrey);
        p.drawLine(front + wall, front + wall - QPointF(3, 0));
        const QRectF label(f.left() - kWall - 6 - 100, front.y() - fm.height() / 2, 100, fm.height());
        p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }

    // Label every k-th position when the numbers would otherwise touch.
    const double labelWidth = fm.horizontalAdvance(QString::number(std::max(l.count - 1, 0))) + 6;
    const int every = std::max(1, int(std::ceil(labelWidth / l.slot())));
    for (int n = 0; n < l.count; n += every) {
        const QPointF front = l.at(n + 0.5, 0, 0);
        p.setPen(QPen(kGrid, 1));
        p.drawPolyline(QPolygonF{front, l.at(n + 0.5, 0, kSeries), l.at(n + 0.5, l.axisMax, kSeries)});
        p.setPen(kGrey);
        p.drawLine(front + floor, front + floor + QPointF(0, 3));
        const QRectF label(front.x() - 50, f.bottom() + kWall + 3, 100, fm.height());
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, QString::number(n));
    }
}

void drawBox(QPainter& p, const QRectF& front, QPointF d, QColor c)
{
    p.setPen(QPen(c.darker(150), 0.8));
    p.setBrush(c.darker(130));
    p.drawPolygon(QPolygonF{front.topRight(), front.topRight() + d, front.bottomRight() + d, front.bottomRight()});
    p.setBrush(c.lighter(125));
    p.drawPolygon(QPolygonF{front.topLeft(), front.topRight(), front.topRight() + d, front.topLeft() + d});
    p.setBrush(c);
    p.drawRect(front);
}

void drawCylinder(QPainter& p, const QRectF& front, QPointF d, QColor c)
{
    // The round footprint seen from above right: an ellipse over the middle of the box.
    const double w = front.width() + d.x() / 2, h = std::max(-d.y(), 2.0);
    const double left = front.left() + d.x() / 4, topY = front.top() + d.y() / 2, bottomY = front.bottom() + d.y() / 2;
    const QRectF bottomEllipse(left, bottomY - h / 2, w, h);
    QPainterPath body;
    body.moveTo(left, topY);
    body.lineTo(left, bottomY);
    body.arcTo(bottomEllipse, 180, 180);
    body.lineTo(left + w, topY);
    body.closeSubpath();

    QLinearGradient shade(left, 0, left + w, 0);
    shade.setColorAt(0, c.darker(125));
    shade.setColorAt(0.35, c.lighter(130));
    shade.setColorAt(1, c.darker(150));
    p.setPen(QPen(c.darker(150), 0.8));
    p.setBrush(shade);
    p.drawPath(body);
    p.setBrush(c.lighter(115));
    p.drawEllipse(QRectF(left, topY - h / 2, w, h));
}

void drawBars(QPainter& p, const Layout& l, const std::vector<DynamicsChart::Record>& records)
{
    const QFont markFont = chartFont(std::max(l.markPixels, 1));
    // Back row first, left to right, each row's marks right after it: whatever is nearer
    // the viewer is painted later and covers what stands behind it.
    for (int s = kSeries - 1; s >= 0; --s) {
        const QColor colour = QColor::fromRgb(kColors[s]);
        for (int n = 0; n < l.count; ++n) {
            const QRectF front = l.bar(s, n, records[n][s]);
            if (s == 0)
                drawCylinder(p, front, l.barDepth(), colour);
            else
                drawBox(p, front, l.barDepth(), colour);
        }
        if (l.markPixels == 0)
            continue;
        p.setFont(markFont);
        for (int n = 0; n < l.count; ++n) {
            const QRectF mark = l.mark(s, n, records[n][s]);
            p.setPen(QPen(kGrey, 0.8));
            p.setBrush(QColor(255, 255, 225));
            p.drawRect(mark);
            p.setPen(Qt::black);
            p.drawText(mark, Qt::AlignCenter, QString::number(records[n][s]));
        }
    }
}

void drawLegend(QPainter& p, const QRectF& r)
{
    const QFont font = chartFont(kLegendPixels);
    const double row = QFontMetricsF(font).height() + 4;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRect(r.translated(3, 3));
    p.setPen(QPen(kGrey, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setFont(font);
    for (int s = 0; s < kSeries; ++s) {
        const QRectF line(r.left() + 10, r.top() + 5 + s * row, r.width() - 20, row);
        const QColor colour = QColor::fromRgb(kColors[s]);
        p.setPen(QPen(colour.darker(150), 0.8));
        p.setBrush(colour);
        p.drawRect(QRectF(line.left(), line.center().y() - 5, 14, 10));
        p.setPen(Qt::black);
        p.drawText(line.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("s%1").arg(s + 1));
    }
}

} // namespace

DynamicsChart::DynamicsChart(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DynamicsChart::setRecords(std::vector<Record> records)
{
    records_ = std::move(records);
    update();
}

const std::vector<DynamicsChart::Record>& DynamicsChart::records() const
{
    return records_;
}

void DynamicsChart::clear()
{
    setRecords({});
}

QSize DynamicsChart::sizeHint() const
{
    return {955, 602};
}

int DynamicsChart::axisMaximum() const
{
    return axisMaximumOf(records_);
}

QRectF DynamicsChart::barRect(int series, int position) const
{
    const Layout l = makeLayout(size(), int(records_.size()), axisMaximum());
    if (!l.scene || series < 0 || series >= kSeries || position < 0 || position >= l.count)
        return {};
    return l.bar(series, position, records_[position][series]);
}

QRectF DynamicsChart::markRect(int series, int position) const
{
    const Layout l = makeLayout(size(), int(records_.size()), axisMaximum());
    if (l.markPixels == 0 || series < 0 || series >= kSeries || position < 0 || position >= l.count)
        return {};
    return l.mark(series, position, records_[position][series]);
}

QRectF DynamicsChart::titleRect() const
{
    return makeLayout(size(), int(records_.size()), axisMaximum()).title;
}

QRectF DynamicsChart::legendRect() const
{
    return makeLayout(size(), int(records_.size()), axisMaximum()).legend;
}

void DynamicsChart::paintEvent(QPaintEvent*)
{
    const Layout l = makeLayout(size(), int(records_.size()), axisMaximum());
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    drawBackground(p, rect());

    p.setPen(Qt::black);
    p.setFont(chartFont(21));
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignTop, titleText());

    if (l.scene) {
        drawWalls(p, l);
        drawAxes(p, l);
        drawBars(p, l, records_);
    }

    if (l.axisTitle.width() > 0) { // no room for it at all in a very small widget
        p.setPen(Qt::black);
        p.setFont(chartFont(19));
        p.drawText(l.axisTitle, Qt::AlignHCenter | Qt::AlignTop, axisTitleText());
    }

    drawLegend(p, l.legend);
}
