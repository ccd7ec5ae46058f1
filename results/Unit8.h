#pragma once

#include "kit/toolwindow.h"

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

private:
    void clearSeries();
};
