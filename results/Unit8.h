#pragma once

#include "kit/toolwindow.h"

#include <QRectF>
#include <array>

class BarMark;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QFrame;
class QLineSeries;
class QPushButton;
class ResultGrid;

// The chart of one result: the nine section percentages as bars against the lines at 80
// and 50.
class Form8 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form8(QWidget* parent = nullptr);

    // The top bar.
    QFrame* sPanel1;
    // "Сохранить".
    QPushButton* sBitBtn1;
    // The chart.
    QChartView* Chart1;
    // Series 0: the bars of s1 … s9 ("Результаты").
    QBarSeries* Series1;
    QBarSet* Series1Bars;
    // Series 1 and 2: the lines at 80 and 50.
    QLineSeries* Series2;
    QLineSeries* Series3;

    // Fills the chart from the grid's current row, reading grid columns firstColumn …
    // firstColumn+8 (s1 … s9), and shows the window. With no row, says so and shows nothing.
    void showResult(const ResultGrid& grid, int firstColumn);
    void sBitBtn1Click();

    // The value mark over bar `position` (0 is s1), in scene coordinates; empty when that bar
    // has no value.
    QRectF markRect(int position) const;
    QString markText(int position) const;

private:
    void clearSeries();
    void placeMarks();

    // Owned by the chart; drawn by the program rather than by QtCharts, which leaves out the
    // label of a 0 and lets the band lines run through the labels.
    std::array<BarMark*, 9> marks_{};
};
