/*
 * Draws one result as a bar chart: nine bars from the grid's current row, over flat lines at 80
 * and 50. The bottom axis is a category axis of positions 0 … 8 and the left axis runs in percent
 * from 0 to 110. showResult clears the series, fills them from one row, places the value marks and
 * then runs the window modally. Each BarMark is a graphics item owned by the chart and belongs to
 * one bar. placeMarks moves them after each fill and at each change of the plot area. A mark is
 * hidden while its bar has no value or the chart has no plot area yet. markRect and markText
 * report where each mark ended up.
 */
#include "results/Unit8.h"

#include "data/query.h"
#include "kit/appstyle.h"
#include "kit/controls.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "results/chartimage.h"
#include "results/resultgrid.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsItem>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QValueAxis>

namespace {
constexpr int kTopBarHeight = 41;
constexpr double kMarkGap = 4; // between a mark and its bar, or a band line
constexpr double kLinePen = 2;
const QColor kUpperLine(40, 160, 80), kLowerLine(220, 60, 50);
} // namespace

// A bar's value on a small opaque plate, so that it reads over lines, bars and grid alike.
class BarMark : public QGraphicsItem {
public:
    explicit BarMark(QGraphicsItem* parent) : QGraphicsItem(parent), font_(appstyle::tahoma(15))
    {
        // A mark starts with no text and an empty rect until setText is called.
        setZValue(1000); // above every series and the grid
    }
    void setText(const QString& text)
    {
        // Called before the rect changes, so the scene lets go of the old area.
        prepareGeometryChange();
        text_ = text;
        const QFontMetricsF fm(font_);
        // The plate is 10 pixels wider than the text and 2 taller, with its corner at the item's
        // origin.
        rect_ = QRectF(0, 0, fm.horizontalAdvance(text_) + 10, fm.height() + 2);
    }
    const QString& text() const { return text_; }
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        p->setPen(QPen(QColor(128, 128, 128), 1));
        p->setBrush(QColor(255, 255, 225));
        // Half a pixel in, so the 1 pixel border falls on whole pixels.
        p->drawRect(rect_.adjusted(0.5, 0.5, -0.5, -0.5));
        p->setPen(Qt::black);
        p->setFont(font_);
        p->drawText(rect_, Qt::AlignCenter, text_);
    }

private:
    QFont font_;
    QString text_;
    QRectF rect_;
};

Form8::Form8(QWidget* parent) : ToolWindow(QStringLiteral("График"), 1030, 627, 11, parent)
{
    setObjectName(QStringLiteral("Form8"));
    sPanel1 = controls::panel(this, "sPanel1", {0, 0, width(), kTopBarHeight});
    sBitBtn1 = controls::button(sPanel1, "sBitBtn1", QStringLiteral("Сохранить"), {936, 9, 75, 25});
    connectGuarded(sBitBtn1, &QPushButton::clicked, this, &Form8::sBitBtn1Click);

    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("График результатов тестирования"));
    chart->setTitleFont(appstyle::tahoma(21));
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignRight);

    Series1 = new QBarSeries(chart);
    Series1Bars = new QBarSet(QStringLiteral("Результаты"), Series1);
    Series1->append(Series1Bars);
    Series2 = new QLineSeries(chart);
    Series3 = new QLineSeries(chart);
    Series2->setPen(QPen(kUpperLine, kLinePen));
    Series3->setPen(QPen(kLowerLine, kLinePen));
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{Series1, Series2, Series3})
        chart->addSeries(series);

    // The bottom axis is numbered by positions: 0 is s1, 8 is s9.
    auto* positions = new QBarCategoryAxis(chart);
    for (int i = 0; i < 9; ++i)
        positions->append(QString::number(i));
    auto* percent = new QValueAxis(chart);
    percent->setTitleText(QStringLiteral("Процент"));
    percent->setTitleFont(appstyle::tahoma(19));
    percent->setLabelsFont(appstyle::tahoma(19));
    percent->setLabelFormat(QStringLiteral("%d"));
    // Up to 110, which leaves room above a bar of 100 for its mark; 12 ticks give steps of 10.
    percent->setRange(0, 110);
    percent->setTickCount(12);
    chart->addAxis(positions, Qt::AlignBottom);
    chart->addAxis(percent, Qt::AlignLeft);
    // Every series uses both axes, so line point x = i falls on the bar at position i.
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(positions);
        series->attachAxis(percent);
    }

    Chart1 = new QChartView(chart, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setGeometry(0, kTopBarHeight, width(), height() - kTopBarHeight);

    // Hidden until placeMarks finds a bar and a plot area for them.
    for (BarMark*& mark : marks_) {
        mark = new BarMark(chart);
        mark->hide();
    }
    // Each resize or relayout changes the plot area, and the marks follow the bars.
    connectGuarded(chart, &QChart::plotAreaChanged, this, &Form8::placeMarks);
}

void Form8::placeMarks()
{
    QChart& chart = *Chart1->chart();
    // Before the first layout the plot area is invalid and positions can't be mapped, so every
    // mark stays hidden.
    const bool laidOut = chart.plotArea().isValid();
    // The lines from bottom to top: a mark lifted over the lower one may meet the upper one.
    const double lineYs[] = {chart.mapToPosition({0, 50}, Series3).y(), chart.mapToPosition({0, 80}, Series2).y()};
    for (int i = 0; i < int(marks_.size()); ++i) {
        BarMark& mark = *marks_[size_t(i)];
        // After clearSeries there are no bars, so all nine marks hide.
        mark.setVisible(laidOut && i < Series1Bars->count());
        if (!mark.isVisible())
            continue;
        const double value = Series1Bars->at(i);
        // QString::number gives "75.5" for 75.5 and "0" for 0, so a zero bar is labelled too.
        mark.setText(QString::number(value));
        const QPointF top = chart.mapToPosition({double(i), value}, Series1);
        QRectF r = mark.boundingRect();
        r.moveCenter({top.x(), 0});
        // Centred on the bar and standing kMarkGap above its top.
        r.moveBottom(top.y() - kMarkGap);
        // A value just under a line would have the line through its mark: lift it above the line.
        for (double lineY : lineYs)
            if (r.top() < lineY + kLinePen / 2 + 1 && r.bottom() > lineY - kLinePen / 2 - 1)
                r.moveBottom(lineY - kLinePen / 2 - kMarkGap);
        mark.setPos(r.topLeft());
    }
}

QRectF Form8::markRect(int position) const
{
    // An index out of range or a hidden mark gives an empty rect.
    if (position < 0 || position >= int(marks_.size()) || !marks_[size_t(position)]->isVisible())
        return {};
    const BarMark& mark = *marks_[size_t(position)];
    return mark.mapRectToScene(mark.boundingRect());
}

QString Form8::markText(int position) const
{
    // The empty check in markRect comes first, so the index is in range when it is used.
    return markRect(position).isEmpty() ? QString() : marks_[size_t(position)]->text();
}

void Form8::clearSeries()
{
    // Removes every bar, so the next fill starts at position 0.
    Series1Bars->remove(0, Series1Bars->count());
    Series2->clear();
    Series3->clear();
    Series1Bars->setLabel(QStringLiteral("Результаты"));
    Series2->setName(QStringLiteral("80%"));
    Series3->setName(QStringLiteral("50%"));
    // With no bars left, this hides every mark.
    placeMarks();
}

void Form8::showResult(const ResultGrid& grid, int firstColumn)
{
    clearSeries();
    // The chart is cleared before this check, so no earlier result stays in it when there is no
    // row.
    if (grid.query().currentRow() < 0) {
        Dialogs::notify(this, QStringLiteral("Нет результата для построения графика."));
        return;
    }
    for (int i = 0; i < 9; ++i) {
        Series1Bars->append(grid.currentValue(firstColumn + i).toDouble());
        Series2->append(i, 80);
        Series3->append(i, 50);
    }
    placeMarks();
    // Modal: it returns once the window closes.
    exec();
}

void Form8::sBitBtn1Click()
{
    saveChartAsJpeg(*Chart1);
}
