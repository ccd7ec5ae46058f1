/*
 * Draws one result's chart into a given area of any paint device: a title, a plot with a grid from
 * 0 to 110, one bar per percentage keyed s1, s2 and so on, the lines at 80 and 50, the values on
 * plates over the bars, and a legend at the right. Every length is given in page points and turned
 * into device units through the device's logical resolution, so a screen and a printer show the
 * same layout. The painter's state is saved on entry and restored on exit, so the caller's pen,
 * brush and font come back unchanged.
 */
#include "results/reportchart.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace {

// The chart window's colours: its bars, and the lines at 80 and 50.
const QColor kBars(32, 159, 223), kUpperLine(40, 160, 80), kLowerLine(220, 60, 50);
const QColor kGrid(221, 221, 221), kMarkFrame(128, 128, 128), kMarkPlate(255, 255, 225);
// Values above this are drawn at the top of the plot, because both the bar height and the plate
// position go through std::min with it.
constexpr int kTop = 110; // the axis runs from 0 to 110, as in the window

QFont chartFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setBold(bold);
    // No hinting keeps glyph advances proportional to the point size rather than snapped to the
    // device's pixel grid, so the widths measured below match what is drawn at any resolution.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

void paintResultChart(QPainter& painter, const QRectF& area, const SectionPercentages& percentages)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Lengths in points of the page, whatever the device's resolution.
    const double pt = painter.device()->logicalDpiY() / 72.0;
    const QFont titleFont = chartFont(11, true), axisFont = chartFont(8), markFont = chartFont(7.5);

    painter.setPen(Qt::black);
    painter.setFont(titleFont);
    // Metrics are taken for the painter's device so the heights are in that device's units, not
    // the screen's.
    const double titleHeight = QFontMetricsF(titleFont, painter.device()).height();
    painter.drawText(QRectF(area.left(), area.top(), area.width(), titleHeight), Qt::AlignHCenter,
                     QStringLiteral("График результатов тестирования"));

    const QFontMetricsF axis(axisFont, painter.device());
    // Leaves room for the widest legend title plus the 10 pt swatch, the 4 pt gap before its text
    // and a margin.
    const double legendWidth = axis.horizontalAdvance(QStringLiteral("Результаты")) + 26 * pt;
    // Only the top-left corner of this empty rectangle is used: left of it sit the rotated axis
    // title (one line high), the widest value label "110" and a 10 pt gap.
    const QRectF plot(area.left() + axis.height() + axis.horizontalAdvance(QStringLiteral("110")) + 10 * pt,
                      area.top() + titleHeight + 8 * pt, 0, 0);
    const QRectF plotArea(plot.topLeft(),
                          QPointF(area.right() - legendWidth - 8 * pt, area.bottom() - axis.height() - 4 * pt));
    // Maps a percentage to a y coordinate; with a plot 220 units high, 80 gives bottom −
    // 220·80/110 = bottom − 160.
    const auto yOf = [&](double value) { return plotArea.bottom() - plotArea.height() * value / kTop; };

    // Grid, values and the axis title.
    painter.setFont(axisFont);
    for (int v = 0; v <= kTop; v += 10) {
        painter.setPen(QPen(kGrid, 0.5 * pt));
        painter.drawLine(QPointF(plotArea.left(), yOf(v)), QPointF(plotArea.right(), yOf(v)));
        painter.setPen(Qt::black);
        // Each value label is right-aligned in a 37 pt box that ends 3 pt left of the axis,
        // centred vertically on its grid line.
        painter.drawText(QRectF(plotArea.left() - 40 * pt, yOf(v) - axis.height() / 2, 37 * pt, axis.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    painter.save();
    painter.translate(area.left(), plotArea.center().y());
    // After turning by −90° about a point at the area's left edge and the plot's middle height, a
    // rectangle centred on x = 0 and as long as the plot's height lays the text bottom to top
    // along the axis.
    painter.rotate(-90);
    painter.drawText(QRectF(-plotArea.height() / 2, 0, plotArea.height(), axis.height()), Qt::AlignCenter,
                     QStringLiteral("Процент"));
    painter.restore();
    painter.setPen(QPen(Qt::black, 0.7 * pt));
    painter.drawLine(plotArea.bottomLeft(), plotArea.bottomRight());
    painter.drawLine(plotArea.bottomLeft(), plotArea.topLeft());

    // The bars, each with its key under it and its value over it.
    const double slot = plotArea.width() / double(percentages.size());
    const QFontMetricsF marks(markFont, painter.device());
    for (size_t s = 0; s < percentages.size(); ++s) {
        const double left = plotArea.left() + slot * double(s);
        const QRectF bar(QPointF(left + slot * 0.2, yOf(std::min(percentages[s], kTop))),
                         QPointF(left + slot * 0.8, plotArea.bottom()));
        painter.fillRect(bar, kBars);
        painter.setPen(Qt::black);
        painter.setFont(axisFont);
        painter.drawText(QRectF(left, plotArea.bottom() + 2 * pt, slot, axis.height()), Qt::AlignHCenter,
                         QStringLiteral("s%1").arg(s + 1));
    }
    // The reference lines are drawn after the bars so that they show over them.
    painter.setPen(QPen(kUpperLine, 1.5 * pt));
    painter.drawLine(QPointF(plotArea.left(), yOf(80)), QPointF(plotArea.right(), yOf(80)));
    painter.setPen(QPen(kLowerLine, 1.5 * pt));
    painter.drawLine(QPointF(plotArea.left(), yOf(50)), QPointF(plotArea.right(), yOf(50)));
    // The values on small plates above the lines, so that they read over bars and lines.
    painter.setFont(markFont);
    for (size_t s = 0; s < percentages.size(); ++s) {
        const QString text = QString::number(percentages[s]);
        QRectF plate(0, 0, marks.horizontalAdvance(text) + 6 * pt, marks.height() + 1 * pt);
        // The plate is centred on its slot's middle first; its y is then set by the bottom edge, 2
        // pt above the top of the bar.
        plate.moveCenter(QPointF(plotArea.left() + slot * (double(s) + 0.5), 0));
        plate.moveBottom(yOf(std::min(percentages[s], kTop)) - 2 * pt);
        painter.setPen(QPen(kMarkFrame, 0.5 * pt));
        painter.setBrush(kMarkPlate);
        painter.drawRect(plate);
        painter.setPen(Qt::black);
        painter.drawText(plate, Qt::AlignCenter, text);
    }

    // The legend at the right, listing the series by their titles.
    painter.setFont(axisFont);
    const double x = plotArea.right() + 10 * pt;
    const struct {
        const char* title;
        QColor colour;
        bool bar;
    } entries[] = {{"Результаты", kBars, true}, {"80%", kUpperLine, false}, {"50%", kLowerLine, false}};
    // Legend rows start level with the plot's top, each 1.4 line heights below the one before.
    double y = plotArea.top();
    for (const auto& e : entries) {
        if (e.bar) {
            painter.fillRect(QRectF(x, y + axis.height() * 0.2, 10 * pt, axis.height() * 0.6), e.colour);
        } else {
            painter.setPen(QPen(e.colour, 1.5 * pt));
            painter.drawLine(QPointF(x, y + axis.height() / 2), QPointF(x + 10 * pt, y + axis.height() / 2));
        }
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x + 14 * pt, y + axis.ascent()), QString::fromUtf8(e.title));
        y += axis.height() * 1.4;
    }
    // Matches the save on entry, undoing the antialiasing, pens, brush and font set here.
    painter.restore();
}
