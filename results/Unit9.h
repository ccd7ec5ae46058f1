#pragma once

#include "kit/toolwindow.h"

class DynamicsChart;
class QFrame;
class QPushButton;

// The chart of all the user's results: nine bars per result, one behind the other, in the
// order the own results query delivered them (newest at position 0).
class Form9 : public ToolWindow {
    Q_OBJECT
public:
    explicit Form9(QWidget* parent = nullptr);

    // The top bar.
    QFrame* sPanel1;
    // "Сохранить".
    QPushButton* sBitBtn1;
    // The chart, refilled each time the own results query runs.
    DynamicsChart* DBChart1;

    void sBitBtn1Click();

private:
    void fillFromQuery();
};
