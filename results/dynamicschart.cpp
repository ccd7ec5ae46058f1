#include "results/dynamicschart.h"

#include "kit/handler.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVariantAnimation>
#include <QWheelEvent>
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
constexpr double kMarkPadding = 6;     // room beside a mark's text, both sides together
constexpr double kZoomPerNotch = 1.25; // one wheel notch
constexpr double kMinScale = 0.5, kMaxScale = 10;
constexpr int kZoomMilliseconds = 200;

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
    QRectF room;     // the scene plus the marks above it in the start view
    QRectF viewport; // where the scene may be drawn in any view: title, legend, axis title stay clear
    QRectF front;    // front plane of the scene: positions across, values up
    QPointF depth;   // from the front plane to the back wall
    int count = 0;   // positions
    int axisMax = 100;
    int markPixels = 0; // 0: bars too narrow for marks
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
    // Front, top and side faces: what the bar hides of anything behind it.
    QPolygonF outline(int series, int position, int value) const
    {
        const QRectF f = bar(series, position, value);
        const QPointF d = barDepth();
        return QPolygonF{f.bottomLeft(),   f.topLeft(),         f.topLeft() + d,
                         f.topRight() + d, f.bottomRight() + d, f.bottomRight()};
    }
    // Centred over the top face, just clear of its back edge; as wide as the text needs, which
    // markPixels keeps within the top face's span.
    QRectF mark(int series, int position, int value) const
    {
        const QFontMetricsF fm(chartFont(markPixels));
        const QSizeF size(fm.horizontalAdvance(QString::number(value)) + kMarkPadding, fm.height() + 2);
        const QPointF top(at(position + 0.5, value, series + 0.5).x(),
                          at(position + 0.5, value, series + 0.5 + kFill / 2).y());
        return QRectF(QPointF(top.x() - size.width() / 2, top.y() - 3 - size.height()), size);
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

// The scene is laid out for the start view, then scaled about the widget's origin and shifted.
Layout makeLayout(QSizeF size, int count, int axisMax, double scale = 1, QPointF offset = {})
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
    l.viewport = QRectF(QPointF(inner.left(), roomTop), QPointF(legendLeft - 8, l.axisTitle.top() - 2));

    l.front = QRectF(l.front.topLeft() * scale + offset, l.front.size() * scale);
    l.depth *= scale;

    // The widest value (three digits) must fit over the top face of its bar.
    const double topFace = l.slot() * kFill + l.barDepth().x();
    for (int pixels : kMarkPixels) {
        const QFontMetricsF fm(chartFont(pixels));
        if (l.scene && fm.horizontalAdvance(QStringLiteral("100")) + kMarkPadding <= topFace) {
            l.markPixels = pixels;
            break;
        }
    }
    return l;
}

// The marks that are drawn, index position * kSeries + series (empty: left out). Nearer rows
// come first: a mark that would overlap one already placed, or that a nearer bar stands over
// (so that it would seem to label that bar), gives way; so does one outside the viewport.
std::vector<QRectF> placeMarks(const Layout& l, const std::vector<DynamicsChart::Record>& records)
{
    std::vector<QRectF> marks(size_t(l.count) * kSeries);
    if (l.markPixels == 0)
        return marks;
    std::vector<QRectF> placed;
    // Depth shifts a row right by up to this many positions: only those can stand over a mark.
    const int reach = int(std::ceil(l.depth.x() / l.slot())) + 1;
    for (int s = 0; s < kSeries; ++s) {
        for (int n = 0; n < l.count; ++n) {
            const QRectF r = l.mark(s, n, records[size_t(n)][size_t(s)]);
            if (!l.viewport.contains(r))
                continue;
            bool free = std::none_of(placed.begin(), placed.end(), [&](const QRectF& p) { return p.intersects(r); });
            for (int nearer = 0; free && nearer < s; ++nearer)
                for (int m = std::max(0, n - 1); free && m <= std::min(l.count - 1, n + reach); ++m) {
                    const QPolygonF bar = l.outline(nearer, m, records[size_t(m)][size_t(nearer)]);
                    if (bar.boundingRect().intersects(r)) {
                        QPainterPath path;
                        path.addPolygon(bar);
                        free = !path.intersects(r);
                    }
                }
            if (free) {
                marks[size_t(n) * kSeries + size_t(s)] = r;
                placed.push_back(r);
            }
        }
    }
    return marks;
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
    // Back row first, left to right: whatever is nearer the viewer covers what stands behind it.
    for (int s = kSeries - 1; s >= 0; --s) {
        const QColor colour = QColor::fromRgb(kColors[s]);
        for (int n = 0; n < l.count; ++n) {
            const QRectF front = l.bar(s, n, records[size_t(n)][size_t(s)]);
            if (s == 0)
                drawCylinder(p, front, l.barDepth(), colour);
            else
                drawBox(p, front, l.barDepth(), colour);
        }
    }
    // The marks last, over every bar: placeMarks has left out those a nearer bar would hide.
    p.setFont(chartFont(std::max(l.markPixels, 1)));
    const std::vector<QRectF> marks = placeMarks(l, records);
    for (size_t i = 0; i < marks.size(); ++i) {
        if (marks[i].isEmpty())
            continue;
        p.setPen(QPen(kGrey, 0.8));
        p.setBrush(QColor(255, 255, 225));
        p.drawRect(marks[i]);
        p.setPen(Qt::black);
        p.drawText(marks[i], Qt::AlignCenter, QString::number(records[i / kSeries][i % kSeries]));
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

DynamicsChart::DynamicsChart(QWidget* parent) : QWidget(parent), zoom_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    zoom_->setDuration(kZoomMilliseconds);
    zoom_->setEasingCurve(QEasingCurve::OutCubic);
    connectGuarded(zoom_, &QVariantAnimation::valueChanged, this, &DynamicsChart::zoomStep);
}

void DynamicsChart::setRecords(std::vector<Record> records)
{
    records_ = std::move(records);
    resetView();
}

void DynamicsChart::resetView()
{
    zoom_->stop();
    offset_ = {};
    scale_ = zoomTarget_ = 1;
    update();
}

void DynamicsChart::zoomStep(const QVariant& scale)
{
    // The scene point that was under the anchor when this zoom began stays under it.
    const QPointF anchored = (zoomAnchor_ - zoomFromOffset_) / zoomFrom_;
    scale_ = scale.toDouble();
    offset_ = zoomAnchor_ - anchored * scale_;
    update();
}

void DynamicsChart::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    event->accept();
    // A turn during a zoom continues from where the view is now towards the further target.
    if (zoom_->state() != QAbstractAnimation::Running)
        zoomTarget_ = scale_;
    zoom_->stop();
    zoomTarget_ = std::clamp(zoomTarget_ * std::pow(kZoomPerNotch, notches), kMinScale, kMaxScale);
    zoomAnchor_ = event->position();
    zoomFrom_ = scale_;
    zoomFromOffset_ = offset_;
    zoom_->setStartValue(scale_);
    zoom_->setEndValue(zoomTarget_);
    zoom_->start();
}

void DynamicsChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    zoom_->stop(); // the view stays where the zoom had got to
    zoomTarget_ = scale_;
    dragging_ = true;
    dragLast_ = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void DynamicsChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    offset_ += event->position() - dragLast_;
    dragLast_ = event->position();
    update();
}

void DynamicsChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton || !dragging_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    dragging_ = false;
    unsetCursor();
}

void DynamicsChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    dragging_ = false;
    unsetCursor();
    resetView();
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
    const Layout l = makeLayout(size(), int(records_.size()), axisMaximum(), scale_, offset_);
    if (!l.scene || series < 0 || series >= kSeries || position < 0 || position >= l.count)
        return {};
    return l.bar(series, position, records_[position][series]);
}

QRectF DynamicsChart::markRect(int series, int position) const
{
    const Layout l = makeLayout(size(), int(records_.size()), axisMaximum(), scale_, offset_);
    if (series < 0 || series >= kSeries || position < 0 || position >= l.count)
        return {};
    return placeMarks(l, records_)[size_t(position) * kSeries + size_t(series)];
}

QPolygonF DynamicsChart::barOutline(int series, int position) const
{
    const Layout l = makeLayout(size(), int(records_.size()), axisMaximum(), scale_, offset_);
    if (!l.scene || series < 0 || series >= kSeries || position < 0 || position >= l.count)
        return {};
    return l.outline(series, position, records_[size_t(position)][size_t(series)]);
}

QRectF DynamicsChart::titleRect() const
{
    return makeLayout(size(), int(records_.size()), axisMaximum(), scale_, offset_).title;
}

QRectF DynamicsChart::viewportRect() const
{
    return makeLayout(size(), int(records_.size()), axisMaximum()).viewport;
}

QRectF DynamicsChart::legendRect() const
{
    return makeLayout(size(), int(records_.size()), axisMaximum(), scale_, offset_).legend;
}

void DynamicsChart::paintEvent(QPaintEvent*)
{
    const Layout l = makeLayout(size(), int(records_.size()), axisMaximum(), scale_, offset_);
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    drawBackground(p, rect());

    p.setPen(Qt::black);
    p.setFont(chartFont(21));
    p.drawText(l.title, Qt::AlignLeft | Qt::AlignTop, titleText());

    if (l.scene) {
        p.save();
        p.setClipRect(l.viewport);
        drawWalls(p, l);
        drawAxes(p, l);
        drawBars(p, l, records_);
        p.restore();
    }

    if (l.axisTitle.width() > 0) { // no room for it at all in a very small widget
        p.setPen(Qt::black);
        p.setFont(chartFont(19));
        p.drawText(l.axisTitle, Qt::AlignHCenter | Qt::AlignTop, axisTitleText());
    }

    drawLegend(p, l.legend);
}
