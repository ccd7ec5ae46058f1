/*
 * Shows the dynamics chart of the own results, with a save button above it. The window never runs
 * the query itself: it is filled whenever ADOQuery7 opens and emptied when the query closes.
 * Form6::open therefore fills it before its button shows this window. The save action writes the
 * chart widget as a JPEG.
 */
#include "results/Unit9.h"

#include "data/Unit2.h"
#include "data/statements.h"
#include "kit/controls.h"
#include "kit/handler.h"
#include "kit/refs.h"
#include "results/chartimage.h"
#include "results/dynamicschart.h"

#include <QFrame>
#include <QPushButton>

Form9::Form9(QWidget* parent) : ToolWindow(QStringLiteral("Form9"), 955, 643, 11, parent)
{
    setObjectName(QStringLiteral("Form9"));
    sPanel1 = controls::panel(this, "sPanel1", {0, 0, width(), 41});
    sBitBtn1 = controls::button(sPanel1, "sBitBtn1", QStringLiteral("Сохранить"), {862, 10, 75, 25});
    connectGuarded(sBitBtn1, &QPushButton::clicked, this, &Form9::sBitBtn1Click);

    DBChart1 = new DynamicsChart(this);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setGeometry(0, 41, width(), height() - 41);

    // Bound to the own results query: filled at every run of it, emptied when it closes;
    // a sort chosen in the grid does not reach the chart.
    Query& own = *refs::DataModule2->ADOQuery7;
    connectGuarded(&own, &Query::opened, this, &Form9::fillFromQuery);
    connectGuarded(&own, &Query::closed, DBChart1, &DynamicsChart::clear);
}

void Form9::fillFromQuery()
{
    const Query& own = *refs::DataModule2->ADOQuery7;
    std::vector<DynamicsChart::Record> records;
    records.reserve(size_t(own.recordCount()));
    // One record per row, in the order the query delivered them.
    for (int row = 0; row < own.recordCount(); ++row)
        records.push_back(percentagesAt(own, row));
    // Moved, since the vector isn't used afterwards.
    DBChart1->setRecords(std::move(records));
}

void Form9::sBitBtn1Click()
{
    saveChartAsJpeg(*DBChart1);
}
