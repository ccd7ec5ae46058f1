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
#include <QFrame>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

namespace {
constexpr int kTopBarHeight = 41;
}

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
    Series1->setLabelsVisible(true);
    Series1->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    Series1Bars->setLabelColor(Qt::black);
    Series2 = new QLineSeries(chart);
    Series3 = new QLineSeries(chart);
    Series2->setPen(QPen(QColor(40, 160, 80), 2));
    Series3->setPen(QPen(QColor(220, 60, 50), 2));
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
    percent->setRange(0, 110);
    percent->setTickCount(12);
    chart->addAxis(positions, Qt::AlignBottom);
    chart->addAxis(percent, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(positions);
        series->attachAxis(percent);
    }

    Chart1 = new QChartView(chart, this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    Chart1->setGeometry(0, kTopBarHeight, width(), height() - kTopBarHeight);
}

void Form8::clearSeries()
{
    Series1Bars->remove(0, Series1Bars->count());
    Series2->clear();
    Series3->clear();
    Series1Bars->setLabel(QStringLiteral("Результаты"));
    Series2->setName(QStringLiteral("80%"));
    Series3->setName(QStringLiteral("50%"));
}

void Form8::showResult(const ResultGrid& grid, int firstColumn)
{
    clearSeries();
    if (grid.query().currentRow() < 0) {
        Dialogs::notify(this, QStringLiteral("Нет результата для построения графика."));
        return;
    }
    for (int i = 0; i < 9; ++i) {
        Series1Bars->append(grid.currentValue(firstColumn + i).toDouble());
        Series2->append(i, 80);
        Series3->append(i, 50);
    }
    exec();
}

void Form8::sBitBtn1Click()
{
    saveChartAsJpeg(*Chart1);
}
